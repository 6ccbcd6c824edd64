// The first stage played through to its end, and left and resumed after two
// of its checkpoints, by the program itself. The auto player (the program
// with a player of its own) plays first and writes down its touches; the
// shipped program is then given that script and must play the very same
// game: the same pictures and the same saved files. Pictures of each screen
// go to build/screens/.
#include "ProgramRun.h"
#include "SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

class AutoPlayRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/auto_play_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        runs.dir = dir;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // The two runs' last frames are the same picture.
    void ExpectSameEnd(const std::string& name)
    {
        TPicture played, replayed;
        ASSERT_TRUE(runs.ReadEnds(name, played, replayed)) << name;
        EXPECT_TRUE(played.rgb == replayed.rgb) << name << ": the script played another game";
    }
    std::string Errors() const { return runs.Errors(); }

    std::string dir;
    CPlayedRun runs{std::string()};
};

const int DESERT_CARD_X = 240, DESERT_CARD_Y = 185;

TEST_F(AutoPlayRun, TheFirstStageIsPlayedToItsEndAndItsCompletionOpensTheCity)
{
    const std::string menu = ScriptToSelector(MENU_CAMPAIGN_Y) + ScriptTap(268, DESERT_CARD_X, DESERT_CARD_Y);
    std::vector<TSeen> seen;
    ASSERT_EQ(runs.AutoPlay("campaign", "stage", dir + "/played", menu, 30000, seen), 0) << Errors();

    // The stage's five tasks in turn, its complete dialog, and the selector
    // after "Map".
    int previous = -1;
    for (const char* task : {"0", "1", "2", "3", "4", "5"})
    {
        const TSeen* s = FindSeen(seen, "task", task);
        ASSERT_NE(s, nullptr) << "task " << task << " never came";
        EXPECT_GT(s->frame, previous);
        previous = s->frame;
    }
    const TSeen* complete = FindSeen(seen, "complete");
    const TSeen* selector = FindSeen(seen, "selector");
    const TSeen* stop = FindSeen(seen, "stop");
    ASSERT_TRUE(complete && selector && stop);
    EXPECT_GT(complete->frame, previous);
    EXPECT_GT(selector->frame, complete->frame);

    // The music: the start menu's, the play's once the stage is on, and the
    // start menu's again on the selector after it.
    const TSeen* menuMusic = FindSeen(seen, "music", std::to_string(MUSIC_STARTMENU));
    const TSeen* playMusic = FindSeen(seen, "music", std::to_string(MUSIC_GAMEPLAY1));
    ASSERT_TRUE(menuMusic && playMusic);
    EXPECT_LT(menuMusic->frame, playMusic->frame);
    EXPECT_LE(playMusic->frame, FindSeen(seen, "task", "0")->frame);
    const TSeen* menuAgain = nullptr;
    for (const TSeen& s : seen)
        if (s.what == "music" && s.frame > playMusic->frame)
            menuAgain = &s;
    ASSERT_NE(menuAgain, nullptr);
    EXPECT_EQ(menuAgain->value, std::to_string(MUSIC_STARTMENU));
    EXPECT_GT(menuAgain->frame, complete->frame);

    // The shipped program plays the same stage from the same touches.
    const std::string pictures = ScriptShot(FindSeen(seen, "task", "0")->frame + 200, "20_stage1_task1") +
                                 ScriptShot(FindSeen(seen, "task", "2")->frame + 100, "21_stage1_task3") +
                                 ScriptShot(complete->frame + 30, "22_stage1_complete") +
                                 ScriptShot(selector->frame + 30, "23_stage1_map");
    ASSERT_EQ(runs.Replay("stage", dir + "/replayed", menu, pictures, stop->frame), 0) << Errors();
    ExpectSameEnd("stage");
    EXPECT_EQ(ReadText(dir + "/played/global.opt"), ReadText(dir + "/replayed/global.opt"))
        << "the same player data saved";

    TPicture task1, completed, map;
    ASSERT_TRUE(ReadPicture(kScreensDir + "/20_stage1_task1.png", task1));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/22_stage1_complete.png", completed));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/23_stage1_map.png", map));
    EXPECT_LT(DialogPanelShare(task1), 0.05);
    EXPECT_GT(DialogPanelShare(completed), 0.3) << "the complete dialog's panel";
    EXPECT_TRUE(SkyBlue(map, 20, 60)) << "the level selector";
    EXPECT_TRUE(YellowAlong(map, CITY_FRAME_X0, CITY_FRAME_X1, CITY_FRAME_Y)) << "the city's card is open";

    // A new start of the program finds the city open: the saved file holds
    // the stage's completion.
    const std::string again = dir + "/again.script";
    std::ofstream(again) << ScriptTap(190, 368, MENU_CAMPAIGN_Y);
    ASSERT_EQ(RunProgram(kProgram,
                         HeadlessSwitches(dir + "/replayed", 270, again, kScreensDir + "/24_restart_map.png"),
                         dir + "/out.txt", dir + "/err.txt")
                  .exitCode,
              0)
        << Errors();
    TPicture restarted;
    ASSERT_TRUE(ReadPicture(kScreensDir + "/24_restart_map.png", restarted));
    EXPECT_TRUE(SkyBlue(restarted, 20, 60));
    EXPECT_TRUE(YellowAlong(restarted, CITY_FRAME_X0, CITY_FRAME_X1, CITY_FRAME_Y));
}

TEST_F(AutoPlayRun, AStageLeftAfterTwoCheckpointsByClosingTheWindowResumesAsItWas)
{
    // Two tasks done, a while into the third, the window is closed.
    const std::string menu = ScriptToSelector(MENU_CAMPAIGN_Y) + ScriptTap(268, DESERT_CARD_X, DESERT_CARD_Y);
    std::vector<TSeen> left;
    ASSERT_EQ(runs.AutoPlay("checkpoint", "left", dir + "/played", menu, 30000, left), 0) << Errors();
    const TSeen* third = FindSeen(left, "task", "2");
    const TSeen* quit = FindSeen(left, "quit");
    const TSeen* before = FindSeen(left, "hash");
    ASSERT_TRUE(third && quit && before);
    EXPECT_GT(quit->frame, third->frame);
    EXPECT_EQ(before->frame, quit->frame);

    // The shipped program, given the same touches, leaves the same saves.
    ASSERT_EQ(runs.Replay("left", dir + "/replayed", menu, ScriptShot(quit->frame - 1, "25_before_closing"),
                          quit->frame + 100),
              0)
        << Errors();
    ExpectSameEnd("left");
    const std::string record = ReadText(dir + "/replayed/saveresume.dat");
    EXPECT_FALSE(record.empty()) << "the save on quit";
    EXPECT_EQ(ReadText(dir + "/played/saveresume.dat"), record);

    // A new start: the same card, the question, "continue"; the world that
    // comes back is the one that was left, task and all, before it plays on.
    const std::string resume = ScriptTap(190, 368, MENU_CAMPAIGN_Y) +
                               ScriptTap(268, DESERT_CARD_X, DESERT_CARD_Y) +
                               ScriptShot(300, "26_continue_offered") + ScriptTap(310, 240, 140);
    std::vector<TSeen> back;
    ASSERT_EQ(runs.AutoPlay("resume", "back", dir + "/replayed", resume, 3000, back), 0) << Errors();
    const TSeen* after = FindSeen(back, "hash");
    ASSERT_NE(after, nullptr) << "the stage never came back";
    EXPECT_EQ(after->value, before->value) << "the resumed world differs from the one left";
    const TSeen* task = FindSeen(back, "task");
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->value, "2") << "the third task goes on";

    // The shipped program resumes the same way; once the fade is over, its
    // picture is the one left, to what the moving worm and the tooltips
    // change.
    const TFrameShots resumed{after->frame + 8, after->frame + 40, after->frame + 8, "27_resumed", dir};
    ASSERT_EQ(runs.Replay("back", dir + "/replayed", resume, resumed.Script(), resumed.last + 2), 0)
        << Errors();
    TPicture closing;
    ASSERT_TRUE(ReadPicture(kScreensDir + "/25_before_closing.png", closing));
    std::string unread;
    const double closest = resumed.LeastChangedShare(closing, unread);
    ASSERT_TRUE(unread.empty()) << unread;
    EXPECT_LT(closest, 0.1);
}

} // namespace
