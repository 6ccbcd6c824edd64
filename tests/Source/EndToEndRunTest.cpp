// The program itself, headless on Mesa, from a fresh save folder, the way a
// new player meets it: the loader, the start menu and its first-run name
// entry, the campaign's selector and the first stage. Every screen passed
// is written to build/screens/, and the contact sheet of all the pictures
// there to build/screens.png. A long session of mixed play shows that its
// peak memory does not grow with its length.
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Lays every picture in build/screens/ out in one sheet, after each run
// (each test is its own process, so the sheet grows run by run).
class ContactSheetEnvironment : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::vector<std::string> shots;
        if (DIR* dir = opendir(kScreensDir.c_str()))
        {
            while (dirent* entry = readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                    shots.push_back(kScreensDir + "/" + name);
            }
            closedir(dir);
        }
        if (shots.empty())
            return;
        std::sort(shots.begin(), shots.end());
        // Other runs make theirs at the same time: each writes its own
        // and renames it over.
        const std::string sheet = kBuildDir + "/screens.png";
        const std::string part = sheet + "." + std::to_string(getpid()) + ".part";
        std::string command = "'" + kBuildDir + "/tools/contact_sheet' '" + part + "'";
        for (const std::string& shot : shots)
            command += " '" + shot + "'";
        EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
        EXPECT_EQ(std::rename(part.c_str(), sheet.c_str()), 0);
    }
};

const ::testing::Environment* const g_ContactSheet =
    ::testing::AddGlobalTestEnvironment(new ContactSheetEnvironment);

class EndToEndRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/e2e_run_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        mkdir(kScreensDir.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Starts the program for that many frames on the script, in `folder`:
    // its save folder is folder/save as it is, its stderr folder/err.txt.
    pid_t Start(const std::string& folder, const std::string& script, int frames)
    {
        const std::string scriptFile = folder + "/script.txt";
        std::ofstream(scriptFile) << script;
        return StartProgram(kProgram, HeadlessSwitches(folder + "/save", frames, scriptFile), "/dev/null",
                            folder + "/err.txt");
    }
    TProgramRun Run(const std::string& script, int frames)
    {
        return FinishProgram(Start(dir, script, frames));
    }
    static std::string Errors(const std::string& folder) { return ReadText(folder + "/err.txt"); }
    std::string Errors() const { return Errors(dir); }
    bool Saved(const std::string& name) const
    {
        struct stat info
        {
        };
        return stat((dir + "/save/" + name).c_str(), &info) == 0 && info.st_size > 0;
    }

    std::string dir;
};

TEST_F(EndToEndRun, ANewPlayerGoesFromTheLoaderThroughTheNameEntryAndTheSelectorIntoTheFirstStage)
{
    struct Screen
    {
        int frame;
        const char* name;
    };
    const Screen screens[] = {
        {3, "01_loader"},     {58, "02_name_entry"},     {76, "03_name_given"},   {186, "04_start_menu"},
        {262, "05_selector"}, {292, "06_level_loading"}, {520, "07_level1_play"},
    };
    std::string script = ScriptToSelector(MENU_CAMPAIGN_Y) + ScriptTap(268, 240, 185);
    // Play a while: the worm dives to the left and back up.
    script += "300 down 120 250\n340 move 360 120\n420 up 360 120\n";
    for (const Screen& s : screens)
        script += ScriptShot(s.frame, s.name);
    const TProgramRun run = Run(script, 530);
    ASSERT_EQ(run.exitCode, 0) << Errors();
    EXPECT_TRUE(Saved("global.opt")) << "the named player is saved";

    std::vector<TPicture> pictures(std::size(screens));
    for (size_t i = 0; i < std::size(screens); i++)
    {
        ASSERT_TRUE(ReadPicture(kScreensDir + "/" + screens[i].name + ".png", pictures[i]))
            << screens[i].name;
        EXPECT_EQ(pictures[i].width, 480) << screens[i].name;
        EXPECT_EQ(pictures[i].height, 320) << screens[i].name;
    }
    // Each screen is a new picture, not the one before it again (the
    // name's letters are the least change).
    for (size_t i = 1; i < std::size(screens); i++)
        EXPECT_GT(ChangedShare(pictures[i - 1], pictures[i]), 0.01)
            << screens[i - 1].name << " -> " << screens[i].name;
}

TEST_F(EndToEndRun, AStageLeftByClosingTheWindowResumesWhereItWas)
{
    // The first run plays a while and closes the window mid-stage: the
    // save on quit keeps the world. The quit's last frame is its picture.
    std::string first = ScriptToSelector(MENU_CAMPAIGN_Y) + ScriptTap(268, 240, 185) +
                        ScriptShot(336, "09_stage_start") +
                        "340 down 80 240\n344 move 110 240\n500 up 110 240\n" +
                        ScriptShot(700, "10_before_quit") + "700 quit\n";
    ASSERT_EQ(Run(first, 2000).exitCode, 0) << Errors();
    ASSERT_TRUE(Saved("saveresume.dat")) << "the save on quit";

    // The second run finds the name kept, goes to the same card, is asked
    // whether to continue and does; the resumed world is shown before it
    // plays on.
    std::string second = ScriptTap(190, 368, MENU_CAMPAIGN_Y) + ScriptTap(268, 240, 185) +
                         ScriptShot(300, "11_continue_offered") + ScriptTap(310, 240, 140);
    const TFrameShots resumed{340, 372, 372, "12_resumed_372", dir};
    second += resumed.Script();
    ASSERT_EQ(Run(second, resumed.last + 2).exitCode, 0) << Errors();

    TPicture start, quit, offered;
    ASSERT_TRUE(ReadPicture(kScreensDir + "/09_stage_start.png", start));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/10_before_quit.png", quit));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/11_continue_offered.png", offered));
    std::string unread;
    const double closest = resumed.LeastChangedShare(quit, unread);
    ASSERT_TRUE(unread.empty()) << unread;
    // The resumed world matches the one left (the worm, the people, the
    // tunnel and the camera) to what the tooltips change; a new start of
    // the stage would not.
    EXPECT_LT(closest, 0.03);
    EXPECT_GT(ChangedShare(quit, start), 0.1) << "a fresh stage looks different";
    EXPECT_GT(ChangedShare(quit, offered), 0.5) << "the selector's question";
}

TEST_F(EndToEndRun, EachModeIsPlayedFromItsCardAndLeftByThePauseMenusMainMenu)
{
    struct Case
    {
        const char* name;
        int menuButtonY;
        int swipes;
        int mainMenuY; // the pause menu's Main menu: survival's has Map above it
    };
    const Case cases[] = {
        {"crates", 161, 1, 160},
        {"countdown", 161, 2, 160},
        {"survival", 205, 0, 208},
    };
    std::vector<TPicture> menus;
    for (const Case& c : cases)
    {
        std::system(("rm -rf '" + dir + "/save'").c_str());
        const std::string prefix = std::string("19_") + c.name;
        const std::string script =
            ScriptToModeCard(c.menuButtonY, c.swipes) +
            "500 down 80 240\n504 move 110 240\n560 up 110 240\n" + ScriptShot(590, prefix + "_1_play") +
            "600 key escape down\n602 key escape up\n" + ScriptShot(640, prefix + "_2_paused") +
            ScriptTap(650, 240, c.mainMenuY) + ScriptShot(760, prefix + "_3_menu");
        ASSERT_EQ(Run(script, 762).exitCode, 0) << c.name << ": " << Errors();
        TPicture play, paused, menu;
        ASSERT_TRUE(ReadPicture(kScreensDir + "/" + prefix + "_1_play.png", play)) << c.name;
        ASSERT_TRUE(ReadPicture(kScreensDir + "/" + prefix + "_2_paused.png", paused)) << c.name;
        ASSERT_TRUE(ReadPicture(kScreensDir + "/" + prefix + "_3_menu.png", menu)) << c.name;
        EXPECT_GT(ChangedShare(play, paused), 0.2) << c.name << ": the pause menu";
        EXPECT_GT(ChangedShare(paused, menu), 0.5) << c.name << ": the start menu";
        menus.push_back(menu);
    }
    // Every mode leaves to the same start menu.
    for (size_t i = 1; i < menus.size(); i++)
        EXPECT_LT(ChangedShare(menus[0], menus[i]), 0.1) << cases[i].name;
}

// The keyboard's letters and the player list's places.
struct TKey
{
    char letter;
    int x, y;
};
const TKey kKeys[] = {{'R', 170, 114}, {'E', 126, 114}, {'X', 148, 206}, {'S', 104, 160},
                      {'A', 60, 160},  {'M', 368, 206}, {'T', 214, 114}, {'O', 390, 114}};
const int NAME_OK_X = 430, NAME_OK_Y = 298;
const int LIST_ROW_X = 132, LIST_DELETE_X = 392, LIST_FIRST_ROW_Y = 60, LIST_ROW_STEP = 40;
const int LIST_OK_X = 240, LIST_OK_Y = 300;
const int REMOVE_X = 180, REMOVE_Y = 192;
const int MENU_CHANGE_PLAYER_Y = 296;

int ListRowY(int row)
{
    return LIST_FIRST_ROW_Y + LIST_ROW_STEP * row;
}

class EndToEndProfiles : public EndToEndRun
{
protected:
    // The name typed from `frame` on, then OK.
    static std::string Name(int frame, const std::string& name)
    {
        std::string script;
        for (char letter : name)
            for (const TKey& key : kKeys)
                if (key.letter == letter)
                {
                    script += ScriptTap(frame, key.x, key.y);
                    frame += 6;
                }
        return script + ScriptTap(frame + 4, NAME_OK_X, NAME_OK_Y);
    }
    // The stage played a little from the start menu at `frame`, then the
    // window closed: the player's resume record.
    static std::string PlayAndQuit(int frame)
    {
        return ScriptTap(frame, 368, MENU_CAMPAIGN_Y) + ScriptTap(frame + 80, 240, 185) +
               ScriptTap(frame + 130, 80, 240) + std::to_string(frame + 300) + " quit\n";
    }
    std::string SavedText(const std::string& name) const { return ReadText(dir + "/save/" + name); }
    long SavedSize(const std::string& name) const
    {
        struct stat info
        {
        };
        return stat((dir + "/save/" + name).c_str(), &info) == 0 ? long(info.st_size) : -1;
    }
    bool HasPlayer(const std::string& name) const
    {
        return SavedText("global.opt").find("prfl" + name) != std::string::npos;
    }
};

TEST_F(EndToEndProfiles, OfThreePlayersTheRemovedOneGoesWithItsRecordAndTheOtherTwoStay)
{
    // REX names himself on the first run, then SAM and TOM join from the
    // list; TOM, the current player, plays and leaves a record.
    std::string first = Name(60, "REX") + ScriptTap(190, 368, MENU_CHANGE_PLAYER_Y) +
                        ScriptTap(250, LIST_ROW_X, ListRowY(1)) + Name(300, "SAM") +
                        ScriptTap(380, LIST_ROW_X, ListRowY(2)) + Name(430, "TOM") +
                        ScriptShot(500, "13_three_players") + ScriptTap(510, LIST_OK_X, LIST_OK_Y) +
                        PlayAndQuit(600);
    ASSERT_EQ(Run(first, 2000).exitCode, 0) << Errors();
    ASSERT_TRUE(HasPlayer("REX") && HasPlayer("SAM") && HasPlayer("TOM")) << SavedText("global.opt");
    const long oneRecord = SavedSize("saveresume.dat");
    ASSERT_GT(oneRecord, 0);

    // SAM is chosen from the list and plays too.
    std::string second = ScriptTap(190, 368, MENU_CHANGE_PLAYER_Y) + ScriptTap(250, LIST_ROW_X, ListRowY(1)) +
                         ScriptTap(300, LIST_OK_X, LIST_OK_Y) + PlayAndQuit(380);
    ASSERT_EQ(Run(second, 2000).exitCode, 0) << Errors();
    const long twoRecords = SavedSize("saveresume.dat");
    ASSERT_GT(twoRecords, oneRecord) << "SAM's record beside TOM's";

    // SAM is removed, asked and confirmed.
    std::string third = ScriptTap(190, 368, MENU_CHANGE_PLAYER_Y) +
                        ScriptTap(250, LIST_DELETE_X, ListRowY(1)) + ScriptShot(296, "14_remove_asked") +
                        ScriptTap(300, REMOVE_X, REMOVE_Y) + ScriptShot(360, "15_two_players") +
                        ScriptTap(370, LIST_OK_X, LIST_OK_Y) + "440 quit\n";
    ASSERT_EQ(Run(third, 2000).exitCode, 0) << Errors();
    EXPECT_FALSE(HasPlayer("SAM"));
    EXPECT_TRUE(HasPlayer("REX"));
    EXPECT_TRUE(HasPlayer("TOM"));
    EXPECT_LT(SavedSize("saveresume.dat"), twoRecords) << "SAM's record went with SAM";

    // A new start finds both, and TOM's stage is still there to continue.
    std::string fourth = ScriptTap(190, 368, MENU_CHANGE_PLAYER_Y) + ScriptShot(246, "16_two_players_again") +
                         ScriptTap(250, LIST_ROW_X, ListRowY(1)) + ScriptTap(300, LIST_OK_X, LIST_OK_Y) +
                         ScriptTap(380, 368, MENU_CAMPAIGN_Y) + ScriptShot(456, "17_selector_of_tom") +
                         ScriptTap(460, 240, 185) + ScriptShot(500, "18_tom_may_continue");
    ASSERT_EQ(Run(fourth, 502).exitCode, 0) << Errors();
    EXPECT_TRUE(HasPlayer("REX") && HasPlayer("TOM") && !HasPlayer("SAM")) << SavedText("global.opt");
    TPicture list, again, selector, offered;
    ASSERT_TRUE(ReadPicture(kScreensDir + "/15_two_players.png", list));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/16_two_players_again.png", again));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/17_selector_of_tom.png", selector));
    ASSERT_TRUE(ReadPicture(kScreensDir + "/18_tom_may_continue.png", offered));
    EXPECT_LT(ChangedShare(list, again), 0.05) << "the same list after the restart";
    EXPECT_GT(ChangedShare(selector, offered), 0.3) << "TOM is asked whether to continue";
}

// Mixed play of the first stage: the steering pad pushed one way and
// another, the arrow keys, and now and then a pause (the window losing
// focus, or Escape) and Resume. The pushes even out, so that the worm keeps
// roaming the level however long the session (pushes that lean one way pin
// it to an end of the level for good after a few thousand frames).
std::string MixedPlay(int frames)
{
    const int padX = 80, padY = 240;
    const int pushes[][2] = {{30, 0}, {0, -30}, {-30, 0}, {0, 30}, {25, -25}, {-25, 25}};
    const char* const keys[] = {"right", "up", "left", "down"};
    std::ostringstream script;
    int frame = 300;
    for (int round = 0; frame + 120 < frames; round++, frame += 120)
    {
        const int* push = pushes[round % std::size(pushes)];
        script << frame << " down " << padX << " " << padY << "\n"
               << frame + 4 << " move " << padX + push[0] << " " << padY + push[1] << "\n"
               << frame + 50 << " up " << padX + push[0] << " " << padY + push[1] << "\n"
               << frame + 60 << " key " << keys[round % 4] << " down\n"
               << frame + 90 << " key " << keys[round % 4] << " up\n";
        if (round % 7 == 6)
            script << frame + 95 << " resign\n"
                   << frame + 100 << " active\n"
                   << frame + 105 << " down 240 114\n"
                   << frame + 107 << " up 240 114\n";
        else if (round % 11 == 10)
            script << frame + 95 << " key escape down\n"
                   << frame + 97 << " key escape up\n"
                   << frame + 105 << " down 240 114\n"
                   << frame + 107 << " up 240 114\n";
    }
    return script.str();
}

TEST_F(EndToEndRun, ALongerSessionOfMixedPlayEndsCleanWithoutAGreaterPeakOfMemory)
{
    // Under ASan and UBSan any fault of the session, and any leak at its
    // exit, fails the run. The two lengths are one and three minutes of
    // play, 1,800 and 5,400 ticks on the virtual clock, unless
    // TUNNELREX_SESSION_FRAMES gives others: test.sh's sanitizer stage runs
    // ten minutes and the full half hour, "18000,54000". The two run at
    // once, each in a folder of its own, so the pair takes as long as the
    // longer one.
    struct Length
    {
        int frames;
        std::string folder;
        pid_t child;
        TProgramRun run;
    };
    Length lengths[] = {{1800, "", 0, {}}, {5400, "", 0, {}}};
    if (const char* given = std::getenv("TUNNELREX_SESSION_FRAMES"))
    {
        ASSERT_EQ(std::sscanf(given, "%d,%d", &lengths[0].frames, &lengths[1].frames), 2)
            << "TUNNELREX_SESSION_FRAMES=" << given;
    }
    ASSERT_GE(lengths[0].frames, 600);
    ASSERT_GT(lengths[1].frames, lengths[0].frames);
    for (Length& length : lengths)
    {
        length.folder = dir + "/" + std::to_string(length.frames);
        mkdir(length.folder.c_str(), 0755);
        const std::string script =
            ScriptToSelector(MENU_CAMPAIGN_Y) + ScriptTap(268, 240, 185) + MixedPlay(length.frames) +
            ScriptShot(length.frames - 1, "08_session_" + std::to_string(length.frames));
        length.child = Start(length.folder, script, length.frames);
    }
    for (Length& length : lengths)
        length.run = FinishProgram(length.child);
    for (const Length& length : lengths)
    {
        ASSERT_EQ(length.run.exitCode, 0) << length.frames << ": " << Errors(length.folder);
        std::printf("mixed play of %d frames: peak resident memory %ld KiB\n", length.frames,
                    length.run.peakKilobytes);
        TPicture last;
        EXPECT_TRUE(ReadPicture(kScreensDir + "/08_session_" + std::to_string(length.frames) + ".png", last))
            << length.frames;
    }
    // Three times the play may not take more than a tenth more memory.
    EXPECT_LE(lengths[1].run.peakKilobytes, lengths[0].run.peakKilobytes + lengths[0].run.peakKilobytes / 10)
        << lengths[0].run.peakKilobytes << " KiB after " << lengths[0].frames << " frames";
}

} // namespace
