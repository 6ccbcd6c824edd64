// Each mode's demo level played by the program itself, headless, from the
// selector: a scripted first run names its player, goes from the start menu
// to the mini-games or survival, picks the level's card and plays. The
// pictures of play and of the end go to build/screens/.
#include "PngPicture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

// The share of the rectangle's pixels within 12 of the colour.
double ShareOfColour(const TPicture& picture, int x0, int y0, int x1, int y1, int r, int g, int b)
{
    int matching = 0;
    int all = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
        {
            const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            all++;
            if (std::abs(p[0] - r) <= 12 && std::abs(p[1] - g) <= 12 && std::abs(p[2] - b) <= 12)
                matching++;
        }
    return all ? double(matching) / all : 0;
}

// The failed and complete dialogs' panel.
const int PANEL_RED = 16, PANEL_GREEN = 48, PANEL_BLUE = 66;

class GameplayModesRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/modes_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Runs the program for that many frames with the script, a fresh save
    // folder each time; the last frame goes to the build folder.
    int Run(const std::string& script, int frames, const std::string& picture)
    {
        const std::string scriptFile = dir + "/script.txt";
        std::ofstream(scriptFile) << script;
        std::system(("rm -rf '" + dir + "/save'").c_str());
        const std::string command =
            std::string(TEST_BUILD_DIR) + "/tunnelrex --headless --data '" + std::string(TEST_BUILD_DIR) +
            "/data' --save-dir '" + dir + "/save' --fixed-seed 7 --frames " + std::to_string(frames) +
            " --input '" + scriptFile + "' --screenshot '" + Picture(picture) + "' 2>'" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    static std::string Picture(const std::string& name)
    {
        const std::string screens = std::string(TEST_BUILD_DIR) + "/screens";
        mkdir(screens.c_str(), 0755);
        return screens + "/mode_" + name;
    }
    std::string Errors() const
    {
        std::ifstream in(dir + "/err.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A touch that goes down and up two frames later.
    static std::string Tap(int frame, int x, int y)
    {
        std::ostringstream line;
        line << frame << " down " << x << " " << y << "\n" << frame + 2 << " up " << x << " " << y << "\n";
        return line.str();
    }
    // A drag from right to left across the selector's strip: the next card.
    static std::string SwipeLeft(int frame)
    {
        std::ostringstream line;
        line << frame << " down 420 185\n";
        for (int i = 1; i <= 4; i++)
            line << frame + 2 * i << " move " << 420 - 60 * i << " 185\n";
        line << frame + 10 << " up 180 185\n";
        return line.str();
    }
    // The first run's name (REX, then OK), then the start menu's button.
    static std::string ToSelector(int menuButtonY)
    {
        return Tap(60, 172, 115) + Tap(66, 128, 115) + Tap(72, 150, 208) + Tap(80, 430, 298) +
               Tap(190, 368, menuButtonY);
    }

    std::string dir;
};

const int MENU_MINI_GAMES_Y = 161;
const int MENU_SURVIVAL_Y = 205;

TEST_F(GameplayModesRun, TheDashRunsFromItsCardUntilTheEarthBitesAndTheFailedDialogComes)
{
    // The card, then one hold to climb: the worm leaps, dives when let go
    // and goes on diving until the deep earth finishes it.
    const std::string script =
        ToSelector(MENU_MINI_GAMES_Y) + Tap(270, 240, 185) + "360 down 300 200\n" + "385 up 300 200\n";
    ASSERT_EQ(Run(script, 440, "dash_play.png"), 0) << Errors();
    TPicture play;
    ASSERT_TRUE(ReadPicture(Picture("dash_play.png"), play));
    EXPECT_LT(ShareOfColour(play, 110, 100, 370, 160, PANEL_RED, PANEL_GREEN, PANEL_BLUE), 0.05);
    ASSERT_EQ(Run(script, 860, "dash_end.png"), 0) << Errors();
    TPicture end;
    ASSERT_TRUE(ReadPicture(Picture("dash_end.png"), end));
    EXPECT_GT(ShareOfColour(end, 110, 100, 370, 160, PANEL_RED, PANEL_GREEN, PANEL_BLUE), 0.3)
        << "the failed dialog's panel";
}

TEST_F(GameplayModesRun, TheOtherModesStartFromTheirCardsAndPlay)
{
    struct Case
    {
        const char* name;
        int menuButtonY;
        int swipes;
    };
    const Case cases[] = {
        {"crates", MENU_MINI_GAMES_Y, 1},
        {"countdown", MENU_MINI_GAMES_Y, 2},
        {"survival", MENU_SURVIVAL_Y, 0},
    };
    for (const Case& c : cases)
    {
        std::string script = ToSelector(c.menuButtonY);
        int frame = 250;
        for (int i = 0; i < c.swipes; i++, frame += 30)
            script += SwipeLeft(frame);
        script += Tap(frame + 40, 240, 185);
        const std::string picture = std::string(c.name) + "_play.png";
        ASSERT_EQ(Run(script, frame + 240, picture), 0) << c.name << ": " << Errors();
        TPicture play;
        ASSERT_TRUE(ReadPicture(Picture(picture), play)) << c.name;
        EXPECT_EQ(play.width, 480);
        EXPECT_EQ(play.height, 320);
    }
}

} // namespace
