// Runs the program on the demo pack the way ./run.sh --headless does and
// checks what comes out: the exit status, the picture and the message of a
// start that cannot go on.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

class GameRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/game_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The program's exit status; its stderr goes to dir/err.txt, with the
    // log the tests keep quiet switched back on.
    int Run(const std::string& data, const std::string& args)
    {
        const std::string command = "env -u TUNNELREX_LOG " + std::string(TEST_BUILD_DIR) +
                                    "/tunnelrex --headless --data '" + data + "' --save-dir '" + dir +
                                    "/save' " + args + " 2>'" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    std::string Errors() const
    {
        std::ifstream in(dir + "/err.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The share of pixels of the picture that are not black.
    double LitShare(const std::string& path)
    {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return -1;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
            return -1;
        width = int(image.width);
        height = int(image.height);
        size_t lit = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 48)
                lit++;
        return double(lit) / double(rgb.size() / 3);
    }

    std::string dir;
    int width = 0;
    int height = 0;
};

TEST_F(GameRun, TheGameFadesFromTheLoadingScreenIntoTheStartMenu)
{
    const std::string data = std::string(TEST_BUILD_DIR) + "/data";
    ASSERT_EQ(Run(data, "--frames 2 --screenshot '" + dir + "/early.png'"), 0) << Errors();
    const double early = LitShare(dir + "/early.png");
    ASSERT_EQ(Run(data, "--frames 40 --screenshot '" + dir + "/menu.png'"), 0) << Errors();
    const double menu = LitShare(dir + "/menu.png");
    EXPECT_EQ(width, 480);
    EXPECT_EQ(height, 320);
    EXPECT_LT(early, 0.2) << "the loading screen starts from black";
    EXPECT_GT(menu, 0.9) << "the start menu's picture fills the screen";
}

TEST_F(GameRun, AMissingOrDamagedPackEndsStartUpWithItsMessageAndAFailingStatus)
{
    std::system(("mkdir -p '" + dir + "/nodata' '" + dir + "/damaged'").c_str());
    std::ofstream(dir + "/damaged/_game_iphone.pak") << "PK\x03\x04 not a zip archive at all";
    for (const char* data : {"/nodata", "/damaged"})
    {
        EXPECT_NE(Run(dir + data, "--frames 5 --screenshot '" + dir + "/shot.png'"), 0) << data;
        EXPECT_NE(Errors().find("failed to start"), std::string::npos) << data << ": " << Errors();
    }
}

} // namespace
