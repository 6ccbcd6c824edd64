// Runs the program with the engine check game the way a player or a script
// would, and checks what comes out: the exit status, the screenshot and the
// echoed touches.
#include "CheckGame.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

// Run hands this to posix_spawn, so the program starts with the test process's own environment; a
// variable set or unset here before Run is set or unset there too.
extern char** environ;

namespace
{

// Gives each test its own temporary directory, which holds the program's captured output, its save
// folder and any script or picture the test needs. Run fills out.txt and err.txt, and Output and
// Errors read them back afterwards.
class CheckGameRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/checkgame_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Runs the program with the arguments; stdout goes to dir/out.txt,
    // stderr to dir/err.txt.
    int Run(std::vector<std::string> args)
    {
        std::string program = std::string(TEST_BUILD_DIR) + "/tunnelrex_check";
        // The program's path becomes argv[0]; args is taken by value, so the caller's list is left
        // as it was.
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        // The pointers refer to the strings inside args, which must not be changed or resized from
        // here until the spawn.
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        std::string out = dir + "/out.txt";
        // O_TRUNC makes each run replace the output of the one before, so a test that calls Run
        // several times reads just the latest text.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string err = dir + "/err.txt";
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        // A normal end gives the exit status; a death by signal gives 128 plus its number, so an
        // abort (signal 6) comes back as 134 and can't pass for 0. A program that could not be
        // spawned gave -1 above.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::string Output() const { return ReadText(dir + "/out.txt"); }
    std::string Errors() const { return ReadText(dir + "/err.txt"); }
    static std::string ReadText(const std::string& path)
    {
        // A file that can't be opened yields an empty string, not an error.
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static bool ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int* w, int* h)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: with
        // four bytes a pixel, a 480x320 picture takes 614400 bytes.
        image.format = PNG_FORMAT_RGBA;
        rgba->resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr))
            return false;
        *w = int(image.width);
        *h = int(image.height);
        return true;
    }

    // The save folder lies inside the test's directory, so TearDown removes it with the rest.
    std::vector<std::string> Headless() { return {"--headless", "--save-dir", dir + "/save"}; }

    std::string dir;
};

TEST_F(CheckGameRunTest, HeadlessRunWritesTheLandscapePicture)
{
    std::vector<std::string> args = Headless();
    args.insert(args.end(), {"--frames", "60", "--screenshot", dir + "/out.png"});
    ASSERT_EQ(Run(args), 0) << Output();
    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(dir + "/out.png", &rgba, &w, &h));
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 320);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            int r = 0, g = 0, b = 0;
            CheckGamePatternColour(x, y, &r, &g, &b);
            // Rows are packed without padding, four bytes a pixel: in a picture 480 wide, pixel
            // (1, 2) starts at byte (2 * 480 + 1) * 4 = 3844.
            const uint8_t* p = rgba.data() + (size_t(y) * w + x) * 4;
            // The framebuffer is RGB565: allow its rounding.
            if (std::abs(p[0] - r) > 8 || std::abs(p[1] - g) > 4 || std::abs(p[2] - b) > 8)
            {
                // Every wrong pixel is counted but only the first five are described, so a wholly
                // wrong picture doesn't flood the log.
                if (wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1])
                                  << "," << int(p[2]) << " not " << r << "," << g << "," << b;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(CheckGameRunTest, ScriptedTouchesArriveAtGameCoordinates)
{
    {
        // The inner block closes the stream, which puts the whole script on disk before the
        // program opens it.
        std::ofstream script(dir + "/input.txt");
        script << "# tap, drag and lift\n"
                  "2 down 0 0\n"
                  "3 move 240 160\n"
                  "4 up 479 319\n"
                  "6 background\n"
                  "7 foreground\n"
                  "8 quit\n";
    }
    std::vector<std::string> args = Headless();
    args.insert(args.end(), {"--frames", "100", "--input", dir + "/input.txt"});
    ASSERT_EQ(Run(args), 0) << Output();
    // The whole output is compared, so an extra or missing touch fails too. The last number is the
    // event code: down arrives as 1, move as 3 and up as 2. The points include both extreme
    // corners of the 480x320 picture.
    EXPECT_EQ(Output(), "started 480x320\ntouch 0 0 1\ntouch 240 160 3\ntouch 479 319 2\n");
}

// What a player sees on the terminal when the data folder holds no pack:
// the pack's path and why it did not open, then the start-up code's meaning,
// with the run ending on that code.
TEST_F(CheckGameRunTest, AMissingPackIsNamedOnStderr)
{
    const std::string data = dir + "/empty";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    std::vector<std::string> args = Headless();
    args.insert(args.end(), {"--frames", "1", "--data", data});
    // The tests run with the log quiet; the program must speak here.
    const char* quiet = std::getenv("TUNNELREX_LOG");
    // Copied because the pointer from getenv may no longer be valid once the variable is removed.
    const std::string saved = quiet ? quiet : "";
    unsetenv("TUNNELREX_LOG");
    const int code = Run(args);
    // Put back before the checks, and only if it was set, so that later tests in this process see
    // the environment unchanged.
    if (quiet)
        setenv("TUNNELREX_LOG", saved.c_str(), 1);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(Errors(), "GameBase: cannot open the resource pack " + data +
                            "/_game_iphone.pak: No such file or directory\n"
                            "Shell: the game failed to start (error 8: cannot open the resource pack)\n");
    // The check game prints this word only after the engine's Init has succeeded, so its absence
    // shows that the start-up stopped there.
    EXPECT_EQ(Output().find("started"), std::string::npos);
}

TEST_F(CheckGameRunTest, SwitchesAreCheckedBeforeAnythingRuns)
{
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(Output().find("--screenshot FILE"), std::string::npos);
    EXPECT_EQ(Run({"--frames", "none"}), 2);
    EXPECT_EQ(Run({"--bogus"}), 2);
    std::vector<std::string> args = Headless();
    // Nothing creates this script, so a well-formed switch naming an unreadable file must end with
    // the same status 2 as a malformed one.
    args.insert(args.end(), {"--frames", "3", "--input", dir + "/missing.txt"});
    EXPECT_EQ(Run(args), 2);
}

} // namespace
