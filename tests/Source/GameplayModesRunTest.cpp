// Each mode's demo level played by the program itself, headless, from the
// selector to its end: a scripted first run names its player, goes from the
// start menu to the mini-games or survival, picks the level's card and
// plays. The pictures of play and of the end go to build/screens/.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{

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
        return RunProgram(kProgram, HeadlessSwitches(dir + "/save", frames, scriptFile, Picture(picture)),
                          dir + "/out.txt", dir + "/err.txt")
            .exitCode;
    }
    static std::string Picture(const std::string& name)
    {
        mkdir(kScreensDir.c_str(), 0755);
        return kScreensDir + "/mode_" + name;
    }
    std::string Errors() const { return ReadText(dir + "/err.txt"); }

    std::string dir;
};

TEST_F(GameplayModesRun, TheDashRunsFromItsCardUntilTheEarthBitesAndTheFailedDialogComes)
{
    // The card, then one hold to climb: the worm leaps, dives when let go
    // and goes on diving until the deep earth finishes it.
    const std::string script = ScriptToSelector(MENU_MINI_GAMES_Y) + ScriptTap(270, 240, 185) +
                               "360 down 300 200\n" + "385 up 300 200\n";
    ASSERT_EQ(Run(script, 440, "dash_play.png"), 0) << Errors();
    TPicture play;
    ASSERT_TRUE(ReadPicture(Picture("dash_play.png"), play));
    EXPECT_LT(DialogPanelShare(play), 0.05);
    ASSERT_EQ(Run(script, 860, "dash_end.png"), 0) << Errors();
    TPicture end;
    ASSERT_TRUE(ReadPicture(Picture("dash_end.png"), end));
    EXPECT_GT(DialogPanelShare(end), 0.3) << "the failed dialog's panel";
}

// The auto player (the program with a player of its own) plays each mode to
// its end and writes down its touches: in the countdown it catches one
// lizard and waits the timer out, in crates and survival it goes after the
// guns until the worm dies. The shipped program, given those touches, must
// play the same game to the same end. Each mode is its own test, so that
// the long ones run side by side.
struct TModeCase
{
    const char* name;
    const char* goal;
    int menuButtonY;
    int swipes;
};
// The case's name in the test list (not its bytes).
void PrintTo(const TModeCase& c, std::ostream* out)
{
    *out << c.name;
}
const TModeCase kModeCases[] = {
    {"countdown", "countdown", MENU_MINI_GAMES_Y, 2},
    {"crates", "die", MENU_MINI_GAMES_Y, 1},
    {"survival", "die", MENU_SURVIVAL_Y, 0},
};

class GameplayModeToItsEnd : public GameplayModesRun, public ::testing::WithParamInterface<TModeCase>
{
};

TEST_P(GameplayModeToItsEnd, IsPlayedFromItsCardToItsEndDialog)
{
    const TModeCase& c = GetParam();
    const std::string script = ScriptToModeCard(c.menuButtonY, c.swipes);
    const CPlayedRun runs(dir);
    std::vector<TSeen> seen;
    ASSERT_EQ(runs.AutoPlay(c.goal, c.name, dir + "/played", script, 20000, seen), 0)
        << c.name << ": " << Errors();
    const TSeen* play = FindSeen(seen, "task", "0");
    const TSeen* failed = FindSeen(seen, "failed");
    const TSeen* stop = FindSeen(seen, "stop");
    ASSERT_TRUE(play && failed && stop)
        << c.name << " did not end: " << ReadText(dir + "/" + c.name + ".out");

    const std::string shots =
        ScriptShot((play->frame + failed->frame) / 2, std::string("mode_") + c.name + "_play") +
        ScriptShot(failed->frame + 30, std::string("mode_") + c.name + "_end");
    ASSERT_EQ(runs.Replay(c.name, dir + "/replayed", script, shots, stop->frame), 0)
        << c.name << ": " << Errors();
    TPicture played, replayed, during, end;
    ASSERT_TRUE(runs.ReadEnds(c.name, played, replayed)) << c.name;
    EXPECT_TRUE(played.rgb == replayed.rgb) << c.name << ": the script played another game";
    ASSERT_TRUE(ReadPicture(kScreensDir + "/mode_" + c.name + "_play.png", during));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/mode_" + c.name + "_end.png", end));
    EXPECT_LT(DialogPanelShare(during), 0.05) << c.name;
    EXPECT_GT(DialogPanelShare(end), 0.3) << c.name << ": the failed dialog's panel";
}

INSTANTIATE_TEST_SUITE_P(Modes, GameplayModeToItsEnd, ::testing::ValuesIn(kModeCases),
                         [](const ::testing::TestParamInfo<TModeCase>& info)
                         { return std::string(info.param.name); });

} // namespace
