/*
 * Feeds scenario texts to the reader and runs the resulting checkpoints in a fake window, checking
 * what the player would see and what the window is told to do. Texts are stored in the game's
 * table of files and read by path. The scenario then works through its checkpoints in order,
 * taking kills and damage from the window and giving back titles, a task line, spawn rules and
 * object caps. One second is 33 ticks. Time passes only when a test runs a tick, and kills are set
 * by hand. The last test reads the scenarios of the built resource pack instead.
 */
#include "Scenario.h"

#include "GameDataStorage.h"
#include "LogCapture.h"
#include "ScenarioTestGame.h"
#include "iPhoneZipFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace scenario_test;

namespace
{

// The members are built in the order written, and that order matters: the window is obtained from
// the game, and the scenario is given the game's address.
struct ScenarioFixture : ::testing::Test
{
    CScenarioTestGame game;
    // Refers to the window the game owns. Once a test resets that window this reference must not
    // be used any more.
    CFakeScenarioWindow& window = game.Window();
    CScenario scenario{&game};

    // Gives the window the way back to the scenario, so the two can call each other during a tick.
    ScenarioFixture() { window.scenario = &scenario; }

    // The text stays in the game's files under this path, so a test can read it again into a
    // second scenario.
    int Load(const std::string& text)
    {
        game.files["Data\\Levels\\test.txt"] = text;
        return scenario.Init("Data\\Levels\\test.txt");
    }
    // Runs one tick in the window's order: texts, scenario, task lines.
    void Tick()
    {
        window.texts.RunProcess();
        scenario.RunProcess();
        window.lines.RunProcess();
    }
    // The texts shown from now on, in order.
    std::vector<std::string> ShownTexts(const std::function<void()>& step)
    {
        // New texts are found by address: what was there before the step is noted, and whatever is
        // not in that list afterwards counts as shown.
        std::vector<const CJumpString*> before;
        for (int i = 0; i < window.texts.GetNumJumpStrings(); i++)
            before.push_back(window.texts.GetJumpStringAt(i));
        step();
        std::vector<std::string> shown;
        for (int i = 0; i < window.texts.GetNumJumpStrings(); i++)
        {
            const CJumpString* jump = window.texts.GetJumpStringAt(i);
            if (std::find(before.begin(), before.end(), jump) == before.end())
                shown.push_back(Text(jump->m_strText));
        }
        return shown;
    }
    // One tick; the texts it shows. The texts run first, so none of those
    // it deletes can be mistaken for a new one.
    std::vector<std::string> TickShown()
    {
        // The same three steps as in Tick, with the texts run before the list of old ones is
        // taken.
        window.texts.RunProcess();
        return ShownTexts(
            [&]
            {
                scenario.RunProcess();
                window.lines.RunProcess();
            });
    }
    std::string TaskLine(int index = 0) const
    {
        const CScenarioTaskString* line = window.lines.GetStringAt(index);
        // A line that is missing and a line with an empty text are different results, so the first
        // gets a text of its own.
        return line ? Text(line->m_strText) : "(none)";
    }
};

// One line per checkpoint: kind, kills, seconds, target, caps, message,
// unlock and rules.
std::string Describe(const CScenario& scenario)
{
    std::string out;
    for (int i = 0; i < scenario.GetNumCheckpoints(); i++)
    {
        const CScenarioCheckpoint* cp = scenario.GetCheckpointAt(i);
        out += "k" + std::to_string(cp->m_nKind);
        // The boss kind (k5) and the kill kind without damage (k4) pass this cast too and print
        // the same part. The timed kind does not, so its kills are not printed twice.
        if (auto kill = dynamic_cast<const CScenarioCheckpointKillNumber*>(cp))
            out += " kills" + std::to_string(kill->m_nKillsNeeded) + " t" +
                   std::to_string(kill->m_nKillType) + "/" + std::to_string(kill->m_nKillVariant);
        if (auto timed = dynamic_cast<const CScenarioCheckpointKillNumberInTime*>(cp))
            out += " kills" + std::to_string(timed->m_nKillsNeeded) + " t" +
                   std::to_string(timed->m_nKillType) + "/" + std::to_string(timed->m_nKillVariant) + " s" +
                   std::to_string(timed->m_nSeconds);
        // Shows the seconds read and the ticks made of them: 2 seconds print as "s2 ticks66".
        if (auto calm = dynamic_cast<const CScenarioCheckpointGetNoDamage*>(cp))
            out += " s" + std::to_string(calm->m_nSeconds) + " ticks" + std::to_string(calm->m_nTicksLeft);
        // The order is objects, crates, rocks, underground animals.
        out += " caps" + std::to_string(cp->m_nMaxObjects) + "," + std::to_string(cp->m_nMaxCrates) + "," +
               std::to_string(cp->m_nMaxRocks) + "," + std::to_string(cp->m_nMaxUndergroundAnimals);
        if (cp->m_strMessage.Length())
            out += " msg[" + Text(cp->m_strMessage) + "]";
        if (cp->m_strUnlockLevel.Length())
            out += " unlock[" + Text(cp->m_strUnlockLevel) + "]";
        for (int r = 0; r < cp->m_SpawnRules.GetCount(); r++)
        {
            const SpawnObjectData* rule = cp->m_SpawnRules[r];
            // Type, variant, maximum, shortest wait and the range added to it: "human_civilian",
            // 5, 1, 3 prints as (16,1,5,1,3).
            out += " (" + std::to_string(rule->type) + "," + std::to_string(rule->variant) + "," +
                   std::to_string(rule->max) + "," + std::to_string(rule->min_s) + "," +
                   std::to_string(rule->range_s) + ")";
        }
        out += ";";
    }
    return out;
}

// Compares each text with the description of what was read from it, so one string covers the
// kinds, limits, caps and rules of all its checkpoints.
TEST_F(ScenarioFixture, ReaderTable)
{
    struct Case
    {
        const char* label;
        const char* text;
        int result;
        // Null where the read has to fail; the log is checked instead.
        const char* checkpoints;
    };
    // Some results traced: "kills: -3" is raised to 1. "tiger" sets 14/1, and "animal" after it
    // sets type 14 but leaves variant 1. "camel, 2, 4" gives maximum 2, wait 4 and range 0, while
    // the unknown "dragon" adds no rule. In the carrying case the second checkpoint has caps
    // 0,2,5,0: the 10 objects are not passed on, the 2 crates are, and the 5 rocks are its own. A
    // block without spawn lines takes the earlier rules, and one with its own replaces them.
    const Case cases[] = {
        {"kills and seconds are at least one",
         "cp: kill_number\nkills: 0\nend\ncp: no_damage\nseconds: 0\nend\n"
         "cp: kill_number_in_time\nkills: -3\nseconds: 5\nend\ncp: kill_number_no_damage\nkills: 4\nend\n"
         "cp: kill_boss\nend\n",
         1,
         "k1 kills1 t0/0 caps0,0,0,0;k2 s1 ticks33 caps0,0,0,0;k3 kills1 t0/0 s5 caps0,0,0,0;"
         "k4 kills4 t0/0 caps0,0,0,0;k5 kills1 t0/0 caps0,0,0,0;"},
        {"a later variant-0 kill type keeps the earlier variant",
         "cp: kill_number\nkill_type: tiger\nkill_type: animal\nend\n"
         "cp: kill_number\nkill_type: \"human\"\nkill_type: nonsense\nend\n",
         1, "k1 kills1 t14/1 caps0,0,0,0;k1 kills1 t16/0 caps0,0,0,0;"},
        {"spawn items, quotes and unknown kinds",
         "cp: kill_number\nspawn: \"human_civilian\", 5, 1, 3\nspawn: tiger\nspawn: dragon, 1, 1, 1\n"
         "spawn: camel, 2, 4\nend\n",
         1, "k1 kills1 t0/0 caps0,0,0,0 (16,1,5,1,3) (14,1,0,0,0) (14,3,2,4,0);"},
        {"end closes a block under any key, a bare end too",
         "cp: kill_number\nmessage: end\nkills: 9\ncp: no_damage\nseconds: 2\nend\n", 1,
         "k1 kills1 t0/0 caps0,0,0,0;k2 s2 ticks66 caps0,0,0,0;"},
        {"unknown keys, lines outside blocks and an open last block are dropped",
         "kills: 5\nend\ncp: kill_number\nspeed: 3\nmessage: \"Eat %d\"\nunlock_level: \"level2\"\nend\n"
         "cp: kill_boss\nkills: 3\n",
         1, "k1 kills1 t0/0 caps0,0,0,0 msg[Eat %d] unlock[level2];"},
        {"a block that opens anew drops the open one",
         "cp: kill_number\nkills: 3\ncp: no_damage\nseconds: 4\nend\n", 1, "k2 s4 ticks132 caps0,0,0,0;"},
        {"rules and three caps carry; max_objects does not",
         "cp: kill_number\nmax_objects: 10\nmax_crates: 2\nspawn: crate, 4, 2, 3\nend\n"
         "cp: no_damage\nseconds: 3\nmax_rocks: 5\nend\n"
         "cp: kill_number\nmax_crates: 7\nmax_ug_animals: 0\nspawn: lizard, 3, 1, 2\nend\n"
         "cp: kill_number\nend\n",
         1,
         "k1 kills1 t0/0 caps10,2,0,0 (11,2,4,2,3);k2 s3 ticks99 caps0,2,5,0 (11,2,4,2,3);"
         "k1 kills1 t0/0 caps0,7,5,0 (15,1,3,1,2);k1 kills1 t0/0 caps0,7,5,0 (15,1,3,1,2);"},
        {"an unknown kind fails the read", "cp: kill_number\nend\ncp: kill_everyone\nend\n", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new scenario per case, so no checkpoint of an earlier text is left in the description.
        CScenario fresh(&game);
        game.files["Data\\Levels\\table.txt"] = c.text;
        ScopedLogCapture log;
        EXPECT_EQ(fresh.Init("Data\\Levels\\table.txt"), c.result) << c.label;
        if (c.checkpoints)
        {
            EXPECT_EQ(Describe(fresh), c.checkpoints) << c.label;
        }
        else
        {
            // The message names the path and counts lines from 1: the bad kind is on the third
            // line of its text.
            EXPECT_NE(
                log.All().find("Data\\Levels\\table.txt: line 3: \"kill_everyone\" is no checkpoint kind"),
                std::string::npos)
                << log.All();
        }
    }
}

// The second checkpoint names no rules and takes over those of the first. Were the rule object
// shared, the 40 set on one would show up in the other.
TEST_F(ScenarioFixture, CarriedRulesAreCopiesWithTimersOfTheirOwn)
{
    ASSERT_EQ(Load("cp: kill_number\nspawn: crate, 4, 2, 3\nend\ncp: kill_number\nend\n"), 1);
    SpawnObjectData* first = scenario.GetCheckpointAt(0)->m_SpawnRules[0];
    SpawnObjectData* second = scenario.GetCheckpointAt(1)->m_SpawnRules[0];
    EXPECT_NE(first, second);
    first->timer = 40;
    EXPECT_EQ(second->timer, 0);
}

// A level without a scenario is valid and gives an empty list. A path that leads to no file is an
// error and is logged.
TEST_F(ScenarioFixture, NoPathOrAnEmptyOneMeansNoCheckpointsAndAMissingFileFails)
{
    EXPECT_EQ(scenario.Init(nullptr), 1);
    EXPECT_EQ(scenario.Init(""), 1);
    EXPECT_EQ(scenario.GetNumCheckpoints(), 0);
    ScopedLogCapture log;
    EXPECT_EQ(scenario.Init("Data\\Levels\\missing.txt"), 0);
    EXPECT_NE(log.All().find("Data\\Levels\\missing.txt: not found"), std::string::npos);
    // Without a game even the null path fails, although it succeeds above.
    CScenario orphan(nullptr);
    EXPECT_EQ(orphan.Init(nullptr), 0);
}

// Plays a whole campaign scenario: a kill task, a time without damage, a timed kill that unlocks a
// level, and the end of the level one tick later.
TEST_F(ScenarioFixture, ThreeCheckpointCampaignRun)
{
    ASSERT_EQ(
        Load("cp: kill_number\nkills: 2\nkill_type: tiger\nmax_objects: 12\nspawn: tiger, 3, 1, 2\nend\n"
             "cp: no_damage\nseconds: 1\nend\n"
             "cp: kill_number_in_time\nkills: 1\nseconds: 10\nunlock_level: level2\nend\n"),
        1);
    // Starting shows the title first and the task text second; the task line below carries the
    // same words.
    std::vector<std::string> shown = ShownTexts([&] { scenario.Start(); });
    EXPECT_EQ(shown, (std::vector<std::string>{"LEVEL 1", "Kill 2 Tigers for the next level"}));
    EXPECT_EQ(TaskLine(), "Kill 2 Tigers for the next level");
    EXPECT_EQ(window.world.maxObjects, 12);
    // The world gets the address of the checkpoint's own rules, so the timers it advances are
    // those of the checkpoint.
    EXPECT_EQ(window.world.rules, &scenario.GetCheckpointAt(0)->m_SpawnRules);
    EXPECT_EQ(window.world.timerRestarts, 1);
    EXPECT_EQ(window.killType, 14);
    EXPECT_EQ(window.killVariant, 1);

    Tick();
    window.kills = 1;
    Tick();
    // The line counts what is left, 2 - 1, and the noun follows the number.
    EXPECT_EQ(TaskLine(), "Kill 1 Tiger for the next level");
    window.kills = 2;
    shown = TickShown();
    // Reaching a checkpoint and opening the next one happen in the same tick, so three texts
    // appear together.
    EXPECT_EQ(shown, (std::vector<std::string>{"Check Point reached!", "LEVEL 2",
                                               "Get no damage for 1 second for the next level"}));
    EXPECT_EQ(game.resumeRecords, std::vector<int>{1});
    EXPECT_EQ(window.world.healthRefills, 1);
    EXPECT_EQ(window.upgradeRequests, 1);
    // The second task names no kind to kill, so the window's filter goes back to 0.
    EXPECT_EQ(window.killType, 0);
    EXPECT_EQ(window.world.rules, &scenario.GetCheckpointAt(1)->m_SpawnRules);

    // 33 ticks without damage, fulfilled on the tick the time reaches 0.
    for (int tick = 0; tick < 32; tick++)
        Tick();
    EXPECT_EQ(scenario.m_nIndex, 1);
    shown = TickShown();
    // The third task asks for its full single kill although two were counted before, so the count
    // starts anew with each checkpoint reached here.
    EXPECT_EQ(shown, (std::vector<std::string>{"Check Point reached!", "LEVEL 3",
                                               "Kill 1 in 10 seconds to complete the stage"}));
    EXPECT_EQ(game.resumeRecords, (std::vector<int>{1, 1}));

    window.kills = 1;
    // Emptied so that level2 is new and its text has to appear.
    game.profile.m_UnlockedLevels.RemoveAll();
    shown = TickShown();
    EXPECT_EQ(shown, (std::vector<std::string>{"Well Done!", "New Stage unlocked!"}));
    // Index 3 is one past the last checkpoint, meaning that none is left.
    EXPECT_EQ(scenario.m_nIndex, 3);
    // The level is not completed in the tick that fulfils the last checkpoint but in the next one,
    // and then only once however many ticks follow.
    EXPECT_EQ(window.levelCompletes, 0);
    EXPECT_EQ(game.resumeRecords.size(), 2u);
    Tick();
    EXPECT_EQ(window.levelCompletes, 1);
    for (int tick = 0; tick < 5; tick++)
        Tick();
    EXPECT_EQ(window.levelCompletes, 1);
    // The last checkpoint adds no resume record: two were made for three checkpoints.
    EXPECT_EQ(game.resumeRecords.size(), 2u);
    EXPECT_TRUE(scenario.m_bDone);
}

// Jumps straight to a checkpoint in a given mode and checks whether the title, the task text and
// the task line appear.
TEST_F(ScenarioFixture, AnnouncementsAndTaskLinesByMode)
{
    struct Case
    {
        const char* label;
        int mode;
        int index;
        bool announcementsOn;
        const char* announcement; // null: none
        bool taskLine;
    };
    // The dash titles repeat after four: index 4 shows the first one again. With announcements off
    // the dash shows neither texts nor a line, and survival announces only its first checkpoint.
    const Case cases[] = {
        {"campaign", 0, 1, true, "LEVEL 2", true},          {"dash first", 2, 0, true, "Super Dash !", true},
        {"dash second", 2, 1, true, "Great !", true},       {"dash third", 2, 2, true, "Impressive !", true},
        {"dash fourth", 2, 3, true, "Fantastic !", true},   {"dash fifth", 2, 4, true, "Super Dash !", true},
        {"dash silent", 2, 1, false, nullptr, false},       {"crates", 3, 2, true, "Air Defence!", true},
        {"survival first", 4, 0, true, "SURVIVAL !", true}, {"survival later", 4, 1, true, nullptr, false},
        {"countdown", 5, 0, true, nullptr, false},
    };
    // Five checkpoints, so that the highest index in the table, 4, exists.
    ASSERT_EQ(Load("cp: kill_number\nend\ncp: kill_number\nend\ncp: kill_number\nend\ncp: kill_number\nend\n"
                   "cp: kill_number\nend\n"),
              1);
    for (const Case& c : cases)
    {
        // Texts and lines of the previous case would spoil the counts below.
        window.texts.RemoveAllJumpStrings();
        window.lines.RemoveAllStrings();
        window.mode = c.mode;
        window.announcementsOn = c.announcementsOn;
        // Set directly, so that no earlier checkpoint has to be fulfilled and no texts for
        // reaching one are mixed in.
        scenario.m_nIndex = c.index;
        scenario.OnNewCheckpoint();
        std::vector<std::string> texts = window.LiveTexts();
        if (c.announcement)
        {
            // A title always comes with a task text here, so it is two texts or none.
            ASSERT_EQ(texts.size(), 2u) << c.label;
            EXPECT_EQ(texts[0], c.announcement) << c.label;
            EXPECT_EQ(Text(window.texts.GetJumpStringAt(0)->m_pParams->style), "level");
            // The task text waits 72 ticks, so the title is read first.
            EXPECT_EQ(window.texts.GetJumpStringAt(1)->m_nStartDelay, 72);
        }
        else
            EXPECT_TRUE(texts.empty()) << c.label;
        EXPECT_EQ(window.lines.GetNumStrings(), c.taskLine ? 1 : 0) << c.label;
        // The checkpoint's link must agree with the window: null exactly when no line was made.
        EXPECT_EQ(scenario.Current()->m_pTaskString != nullptr, c.taskLine) << c.label;
    }
}

// In mode 3 a reached checkpoint leads on to the next without the campaign's rewards: no text for
// reaching it, no unlock, upgrade, resume record or refill.
TEST_F(ScenarioFixture, ReachingACheckpointOutsideTheCampaignOnlyRemovesItsLine)
{
    ASSERT_EQ(Load("cp: kill_number\nunlock_level: level2\nend\ncp: kill_number\nend\n"), 1);
    window.mode = 3;
    scenario.Start();
    // Set after Start, so that it counts for the first checkpoint.
    window.kills = 1;
    game.profile.m_UnlockedLevels.RemoveAll();
    const std::vector<std::string> shown = TickShown();
    // The second checkpoint is the last one, hence "to complete the stage".
    EXPECT_EQ(shown, (std::vector<std::string>{"Air Defence!", "Kill 1 to complete the stage"}));
    EXPECT_FALSE(game.profile.IsLevelUnlocked("level2"));
    EXPECT_EQ(window.upgradeRequests, 0);
    EXPECT_TRUE(game.resumeRecords.empty());
    EXPECT_EQ(window.world.healthRefills, 0);
    // The first line was never shown: it went at once.
    EXPECT_EQ(window.lines.GetNumStrings(), 1);
}

// The level ends up unlocked in both passes, but the text appears only when its id was not in the
// profile before.
TEST_F(ScenarioFixture, UnlockShowsItsTextsOnlyForANewId)
{
    ASSERT_EQ(Load("cp: kill_number\nunlock_level: level2\nend\ncp: kill_number\nend\n"), 1);
    bool added = false;
    // The pass with a new id comes last, so its unlock text is still in the window for the checks
    // after the loop.
    for (bool already : {true, false})
    {
        game.profile.m_UnlockedLevels.RemoveAll();
        if (already)
            game.profile.AddUnlockedLevelId("level2", added);
        // Starting again goes back to the first checkpoint, the one that holds the unlock.
        scenario.Start();
        window.kills = 1;
        std::vector<std::string> shown = TickShown();
        const bool announced = std::find(shown.begin(), shown.end(), "New Stage unlocked!") != shown.end();
        EXPECT_EQ(announced, !already);
        EXPECT_TRUE(game.profile.IsLevelUnlocked("level2"));
    }
    // The unlock text stands at the screen's middle, 0.35 down, after its
    // delay.
    const CJumpString* unlock = nullptr;
    for (int i = 0; i < window.texts.GetNumJumpStrings(); i++)
        if (Text(window.texts.GetJumpStringAt(i)->m_strText) == "New Stage unlocked!")
            unlock = window.texts.GetJumpStringAt(i);
    ASSERT_NE(unlock, nullptr);
    // 240 is the middle across, and 112 is 0.35 of a height of 320; the factor 65536 turns it into
    // a raw 16.16 value.
    EXPECT_EQ(unlock->m_pParams->anchor, TVector2D_16(F(240), FIXED_FLOAT_16::FromRaw(int32_t(112 * 65536))));
    EXPECT_EQ(Text(unlock->m_pParams->style), "stage");
}

// Runs one checkpoint of each kind and checks whether it is fulfilled, still open or rolled back.
// A rollback restores score and abilities from the window's snapshot, sets the kills to 0, refills
// health and makes the score and the task line blink.
TEST_F(ScenarioFixture, ConditionsAndRollbacksByKind)
{
    struct Case
    {
        const char* label;
        const char* text;
        int kills;
        bool damaged;
        int ticks; // run this many ticks first
        bool fulfilled;
        bool rolledBack;
        int killsAfter;
    };
    // The edges lie one tick apart. A second without damage is up on tick 33 and not on tick 32. A
    // timed kill may use all 33 ticks and is rolled back on the 34th. In "no damage restarts" the
    // damage starts the countdown anew, so 33 ticks no longer suffice.
    const Case cases[] = {
        {"kill number not yet", "cp: kill_number\nkills: 3\nend\n", 2, false, 1, false, false, 2},
        {"kill number ignores damage", "cp: kill_number\nkills: 3\nend\n", 3, true, 1, true, false, 3},
        {"kill boss", "cp: kill_boss\nkills: 1\nend\n", 1, false, 1, true, false, 1},
        {"no damage kills reset on damage", "cp: kill_number_no_damage\nkills: 3\nend\n", 2, true, 1, false,
         true, 0},
        {"no damage kills", "cp: kill_number_no_damage\nkills: 3\nend\n", 3, false, 1, true, false, 3},
        {"no damage time not up", "cp: no_damage\nseconds: 1\nend\n", 0, false, 32, false, false, 0},
        {"no damage time up", "cp: no_damage\nseconds: 1\nend\n", 0, false, 33, true, false, 0},
        {"no damage restarts", "cp: no_damage\nseconds: 1\nend\n", 0, true, 33, false, true, 0},
        {"in time ran out", "cp: kill_number_in_time\nkills: 3\nseconds: 1\nend\n", 2, false, 34, false, true,
         0},
        {"in time within", "cp: kill_number_in_time\nkills: 3\nseconds: 1\nend\n", 2, false, 33, false, false,
         2},
    };
    for (const Case& c : cases)
    {
        CScenario fresh(&game);
        // The window must deal with the scenario under test. It is pointed back at the fixture's
        // own at the end of the pass, before this one is destroyed.
        window.scenario = &fresh;
        game.files["Data\\Levels\\kind.txt"] = c.text;
        ASSERT_EQ(fresh.Init("Data\\Levels\\kind.txt"), 1) << c.label;
        window.lines.RemoveAllStrings();
        window.interfaceCalls.clear();
        window.scoreBlinks = 0;
        window.world.healthRefills = 0;
        // The snapshot differs from the current score of 900 set below, so 500 afterwards proves a
        // rollback and 900 proves there was none.
        window.snapshot.score = 500;
        // Ability 0 is available and ability 1 is not, so the restore is seen to carry both
        // states.
        window.snapshot.abilityTokens[0] = 3;
        window.snapshot.abilityAvailable[0] = true;
        window.snapshot.abilityCharges[0] = 2;
        window.snapshot.abilityTokens[1] = 1;
        window.snapshot.abilityAvailable[1] = false;
        window.snapshot.abilityCharges[1] = 0;
        game.profile.m_SessionParams.m_nParams[0] = 900;
        fresh.Start();
        CScenarioCheckpoint* checkpoint = fresh.Current();
        // Set after Start, so that they belong to the running checkpoint.
        window.kills = c.kills;
        window.damaged = c.damaged;
        // Ticks the checkpoint and not the scenario, which would move on once it is fulfilled and
        // leave nothing to ask.
        for (int tick = 0; tick < c.ticks; tick++)
            checkpoint->RunProcess();
        if (c.damaged && c.rolledBack)
        {
            // The rollback also clears the damage flag. Left set, it would cause another rollback
            // on the next tick, and the counts of 1 below would be wrong.
            EXPECT_FALSE(window.damaged) << c.label;
        }
        EXPECT_EQ(checkpoint->CheckCondition(), c.fulfilled ? 1 : 0) << c.label;
        EXPECT_EQ(window.kills, c.killsAfter) << c.label;
        EXPECT_EQ(game.profile.m_SessionParams.m_nParams[0], c.rolledBack ? 500 : 900) << c.label;
        EXPECT_EQ(window.world.healthRefills, c.rolledBack ? 1 : 0) << c.label;
        EXPECT_EQ(window.scoreBlinks, c.rolledBack ? 1 : 0) << c.label;
        EXPECT_EQ(checkpoint->m_pTaskString->m_nBlink > 0, c.rolledBack) << c.label;
        if (c.rolledBack)
        {
            EXPECT_EQ(window.world.abilityTokens[0], 3) << c.label;
            EXPECT_TRUE(window.world.abilityAvailable[0]) << c.label;
            EXPECT_EQ(window.world.abilityCharges[0], 2) << c.label;
            EXPECT_FALSE(window.world.abilityAvailable[1]) << c.label;
            // One call per ability, giving its index and whether it can be used.
            EXPECT_EQ(window.interfaceCalls, (std::vector<std::pair<int, bool>>{{0, true}, {1, false}}))
                << c.label;
            EXPECT_GE(window.scoreUpdates, 1) << c.label;
        }
        window.scenario = &scenario;
    }
}

// The base kind only keeps a level running: no number of kills fulfils it, and its task text is
// empty.
TEST_F(ScenarioFixture, BaseCheckpointIsNeverFulfilled)
{
    // The window's fallback for a level without a scenario file.
    ASSERT_EQ(scenario.Init(nullptr), 1);
    CScenarioCheckpoint* base = scenario.CreateCheckpoint(CHECKPOINT_BASE);
    ASSERT_EQ(scenario.m_Checkpoints.Add(base), 1);
    scenario.Start();
    window.kills = 1000;
    for (int tick = 0; tick < 100; tick++)
        Tick();
    EXPECT_EQ(scenario.m_nIndex, 0);
    // The line exists with an empty text; a missing one would read "(none)".
    EXPECT_EQ(TaskLine(), "");
}

// On the first tick with the boss among the actors, the other computer-driven actors are told to
// flee and the music is updated, once per checkpoint.
TEST_F(ScenarioFixture, BossAlarmMakesTheOthersFleeOnce)
{
    ASSERT_EQ(Load("cp: kill_boss\nkill_type: ufo_boss\nkills: 1\nend\n"), 1);
    const CScenarioCheckpointKillBoss* boss =
        static_cast<CScenarioCheckpointKillBoss*>(scenario.GetCheckpointAt(0));
    // Owns the actors; the fake world only keeps plain pointers to them.
    std::vector<std::unique_ptr<CBaseObject>> actors;
    auto actor = [&](int type, int variant, uint32_t flags)
    {
        actors.emplace_back(new CBaseObject(&game));
        actors.back()->type = type;
        actors.back()->variant = variant;
        actors.back()->flags = flags;
        window.world.actors.push_back(actors.back().get());
        return actors.back().get();
    };
    // The worm has the same flags as those who flee but is left out, as is the boss below.
    actor(OBJECT_TYPE_WORM, 0, OBJECT_FLAG_ACTOR | OBJECT_FLAG_AI);
    CBaseObject* human = actor(OBJECT_TYPE_HUMAN, 1, OBJECT_FLAG_ACTOR | OBJECT_FLAG_AI);
    actor(boss->m_nKillType, boss->m_nKillVariant, OBJECT_FLAG_ACTOR | OBJECT_FLAG_AI);
    // An actor without the AI flag, which does not flee either.
    actor(OBJECT_TYPE_CAR, 1, OBJECT_FLAG_ACTOR);
    CBaseObject* tiger = actor(OBJECT_TYPE_ANIMAL, 1, OBJECT_FLAG_ACTOR | OBJECT_FLAG_AI);
    // A kind name that was not recognised would leave 0 here, and the actor made above would then
    // be no boss.
    ASSERT_NE(boss->m_nKillType, 0);

    scenario.Start();
    Tick();
    // The order is the reverse of how they were added: the actors are walked from the last to the
    // first.
    EXPECT_EQ(window.world.fled, (std::vector<CBaseObject*>{tiger, human}));
    EXPECT_EQ(window.musicUpdates, 1);
    EXPECT_TRUE(boss->m_bBossAlarmRaised);
    // The boss is still there on these ticks, but the raised flag keeps the alarm from repeating.
    for (int tick = 0; tick < 3; tick++)
        Tick();
    EXPECT_EQ(window.world.fled.size(), 2u);
    EXPECT_EQ(window.musicUpdates, 1);
}

// Checks the task text itself, without starting the scenario. It depends on the kind, the kills
// left, the time left, the named target and whether the checkpoint is the last.
TEST_F(ScenarioFixture, TaskMessages)
{
    struct Case
    {
        const char* label;
        const char* block;
        // Decides the ending: "to complete the stage" for the last checkpoint, "for the next
        // level" otherwise.
        bool last;
        int kills;
        int ticksLeft; // -1000: leave as read
        const char* text;
    };
    // Kills left never go below 0: 7 of 3 gives 0. Seconds are rounded up, so 34 ticks give 2,
    // while 0 and -65 both give 0. A message of the scenario's own replaces the whole sentence,
    // ending included, and gets as many values as its kind has: kills, then seconds for the timed
    // kind.
    const Case cases[] = {
        {"plain", "cp: kill_number\nkills: 3\nend\n", false, 0, -1000, "Kill 3 for the next level"},
        {"plain last", "cp: kill_number\nkills: 3\nend\n", true, 1, -1000, "Kill 2 to complete the stage"},
        {"never below 0", "cp: kill_boss\nkills: 3\nend\n", true, 7, -1000, "Kill 0 to complete the stage"},
        {"singular", "cp: kill_number\nkills: 2\nkill_type: tiger\nend\n", false, 1, -1000,
         "Kill 1 Tiger for the next level"},
        {"plural last", "cp: kill_number\nkills: 2\nkill_type: tiger\nend\n", true, 0, -1000,
         "Kill 2 Tigers to complete the stage"},
        {"every human", "cp: kill_number\nkills: 5\nkill_type: human\nend\n", false, 0, -1000,
         "Kill 5 Humans for the next level"},
        {"no damage kill", "cp: kill_number_no_damage\nkills: 4\nend\n", false, 0, -1000,
         "Kill 4 and get no damage for the next level"},
        {"no damage kill with kind", "cp: kill_number_no_damage\nkills: 1\nkill_type: camel\nend\n", true, 0,
         -1000, "Kill 1 Camel and get no damage to complete the stage"},
        {"in time", "cp: kill_number_in_time\nkills: 4\nseconds: 20\nend\n", false, 1, -1000,
         "Kill 3 in 20 seconds for the next level"},
        {"in time kind last", "cp: kill_number_in_time\nkills: 4\nseconds: 20\nkill_type: crow\nend\n", true,
         0, 34, "Kill 4 Crows in 2 seconds to complete the stage"},
        {"one second", "cp: no_damage\nseconds: 1\nend\n", false, 0, -1000,
         "Get no damage for 1 second for the next level"},
        {"seconds round up", "cp: no_damage\nseconds: 9\nend\n", true, 0, 34,
         "Get no damage for 2 seconds to complete the stage"},
        {"zero seconds left", "cp: no_damage\nseconds: 9\nend\n", false, 0, 0,
         "Get no damage for 0 seconds for the next level"},
        {"far past the end", "cp: kill_number_in_time\nkills: 1\nseconds: 9\nend\n", false, 0, -65,
         "Kill 1 in 0 seconds for the next level"},
        {"custom", "cp: kill_number\nkills: 3\nmessage: \"Eat %d people!\"\nend\n", false, 1, -1000,
         "Eat 2 people!"},
        {"custom two values", "cp: kill_number_in_time\nkills: 3\nseconds: 7\nmessage: \"%d in %d s\"\nend\n",
         false, 0, -1000, "3 in 7 s"},
        {"custom seconds", "cp: no_damage\nseconds: 7\nmessage: \"Hold %d\"\nend\n", false, 0, -1000,
         "Hold 7"},
        {"other conversions stay as written",
         "cp: kill_number\nkills: 3\nmessage: \"%s%n%x %d %d 100%%\"\nend\n", false, 0, -1000,
         "%s%n%x 3 %d 100%%"},
    };
    for (const Case& c : cases)
    {
        // A plain checkpoint is put after the tested one, or before it when the tested one has to
        // be the last. So it is found at index 0 or 1.
        std::string text = c.block;
        if (!c.last)
            text += "cp: kill_number\nend\n";
        else
            text = "cp: kill_number\nend\n" + text;
        CScenario fresh(&game);
        game.files["Data\\Levels\\messages.txt"] = text;
        ASSERT_EQ(fresh.Init("Data\\Levels\\messages.txt"), 1) << c.label;
        CScenarioCheckpoint* checkpoint = fresh.GetCheckpointAt(c.last ? 1 : 0);
        window.kills = c.kills;
        if (c.ticksLeft != -1000)
        {
            // Two kinds have a countdown, and each keeps it in a field of its own, so both casts
            // are tried.
            if (auto calm = dynamic_cast<CScenarioCheckpointGetNoDamage*>(checkpoint))
                calm->m_nTicksLeft = c.ticksLeft;
            if (auto timed = dynamic_cast<CScenarioCheckpointKillNumberInTime*>(checkpoint))
                timed->m_nTicksLeft = c.ticksLeft;
        }
        EXPECT_EQ(Text(checkpoint->FormatGameplayTaskMessage()), c.text) << c.label;
    }
    // Without a window there is no task text.
    ASSERT_EQ(Load("cp: kill_number\nend\n"), 1);
    // The kills come from the window, so without one the text is empty instead of a guess.
    game.hasScenarioWindow = false;
    CScenario windowless(&game);
    game.files["Data\\Levels\\w.txt"] = "cp: kill_number\nend\n";
    ASSERT_EQ(windowless.Init("Data\\Levels\\w.txt"), 1);
    EXPECT_EQ(Text(windowless.GetCheckpointAt(0)->FormatGameplayTaskMessage()), "");
}

// Two seconds are 66 ticks. After 33 of them 33 are left, which is 1 second. One tick later 32 are
// left, still shown as 1, but the kill now shows in the line.
TEST_F(ScenarioFixture, TaskLineFollowsTheKillsAndTheSecondsLeft)
{
    ASSERT_EQ(Load("cp: kill_number_in_time\nkills: 3\nseconds: 2\nend\ncp: kill_number\nend\n"), 1);
    scenario.Start();
    EXPECT_EQ(TaskLine(), "Kill 3 in 2 seconds for the next level");
    for (int tick = 0; tick < 33; tick++)
        Tick();
    EXPECT_EQ(TaskLine(), "Kill 3 in 1 seconds for the next level");
    window.kills = 1;
    Tick();
    EXPECT_EQ(TaskLine(), "Kill 2 in 1 seconds for the next level");
}

// Saves lines and scenario in the middle of a countdown, builds a new window and a new scenario,
// restores both and lets the countdown run out.
TEST_F(ScenarioFixture, SavedInTheMiddleOfANoDamageCheckpointItResumesItsCountdownAndTimers)
{
    const char* text = "cp: kill_number\nend\ncp: no_damage\nseconds: 5\nspawn: tiger, 2, 3, 4\nend\n"
                       "cp: kill_number\nend\n";
    ASSERT_EQ(Load(text), 1);
    scenario.Start();
    window.kills = 1;
    Tick();
    ASSERT_EQ(scenario.m_nIndex, 1);
    for (int tick = 0; tick < 40; tick++)
        Tick();
    CScenarioCheckpointGetNoDamage* calm = static_cast<CScenarioCheckpointGetNoDamage*>(scenario.Current());
    // A value the ticks would not produce by themselves in this fake world, so finding it again
    // shows that it came from the record.
    calm->m_SpawnRules[0]->timer = 77;
    const int ticksLeft = calm->m_nTicksLeft;
    // 165 ticks less the 40 that ran leave 125, which rounds up to the 4 seconds of the line.
    ASSERT_EQ(ticksLeft, 5 * 33 - 40);
    const std::string line = TaskLine(0);
    ASSERT_EQ(line, "Get no damage for 4 seconds for the next level");

    // The lines have a record of their own, apart from the scenario's.
    auto linesFile = world_test::WritableFile();
    ASSERT_EQ(window.lines.Serialize(linesFile.get(), true), 1);
    auto file = world_test::WritableFile();
    ASSERT_EQ(scenario.Serialize(file.get(), true), 1);

    // A new window and scenario, the file read again, then the records.
    game.window.reset();
    // The old window is gone, so from here on the fixture's window member must not be touched.
    CFakeScenarioWindow& restoredWindow = game.Window();
    CScenario restored(&game);
    restoredWindow.scenario = &restored;
    // The text is read again first: the record holds the state of checkpoints that have to exist
    // already.
    ASSERT_EQ(restored.Init("Data\\Levels\\test.txt"), 1);
    auto linesIn = world_test::ReadableFile(world_test::WrittenBytes(*linesFile));
    // The lines must be back before the scenario is read, since the checkpoint then looks up its
    // own line among them.
    ASSERT_EQ(restoredWindow.lines.Serialize(linesIn.get(), false), 1);
    auto in = world_test::ReadableFile(world_test::WrittenBytes(*file));
    ASSERT_EQ(restored.Serialize(in.get(), false), 1);
    ASSERT_EQ(restored.m_nIndex, 1);
    CScenarioCheckpointGetNoDamage* resumed =
        static_cast<CScenarioCheckpointGetNoDamage*>(restored.Current());
    EXPECT_EQ(resumed->m_nTicksLeft, ticksLeft);
    EXPECT_EQ(resumed->m_SpawnRules[0]->timer, 77);
    EXPECT_EQ(restoredWindow.world.rules, &resumed->m_SpawnRules);
    // Resuming hands the rules to the world without restarting their timers; a restart would wipe
    // the restored 77.
    EXPECT_EQ(restoredWindow.world.timerRestarts, 0);
    ASSERT_NE(resumed->m_pTaskString, nullptr);
    EXPECT_EQ(Text(resumed->m_pTaskString->m_strText), line);

    // The countdown goes on from where it stood, line and all.
    for (int tick = 0; tick < ticksLeft - 1; tick++)
    {
        restored.RunProcess();
        restoredWindow.lines.RunProcess();
    }
    EXPECT_EQ(restored.m_nIndex, 1);
    EXPECT_EQ(Text(resumed->m_pTaskString->m_strText), "Get no damage for 1 second for the next level");
    restored.RunProcess();
    EXPECT_EQ(restored.m_nIndex, 2);
}

// Two checkpoints allow the indexes 0 to 2, where 2 stands for all of them done. Anything outside
// fails the read before it can be used to pick a checkpoint.
TEST_F(ScenarioFixture, RestoredIndexOutsideTheCheckpointsFailsTheRestore)
{
    ASSERT_EQ(Load("cp: kill_number\nend\ncp: kill_number\nend\n"), 1);
    struct Case
    {
        int index;
        int result;
    };
    const Case cases[] = {{-1, 0}, {3, 0}, {1000000, 0}, {2, 1}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        // Writes the index as four bytes, lowest first: 1000000 becomes 40 42 0F 00 in hex. The
        // unsigned cast turns -1 into four FF bytes.
        for (int b = 0; b < 4; b++)
            bytes.push_back(uint8_t(uint32_t(c.index) >> (8 * b)));
        // With index 2 there is no current checkpoint, so these five bytes make a whole record.
        bytes.push_back(0); // done
        CScenario restored(&game);
        ASSERT_EQ(restored.Init("Data\\Levels\\test.txt"), 1);
        ScopedLogCapture log;
        auto in = world_test::ReadableFile(bytes);
        EXPECT_EQ(restored.Serialize(in.get(), false), c.result) << c.index;
        if (!c.result)
        {
            // The log names the scenario's file along with the refused checkpoint.
            EXPECT_NE(log.All().find("test.txt: saved checkpoint"), std::string::npos) << log.All();
        }
    }
}

// The task text flies to its line and so points at it. Here the line goes while the text is still
// waiting, and the text has to forget it.
TEST_F(ScenarioFixture, CheckpointFulfilledBeforeItsTaskTextArrivesLeavesTheDeletedLineAlone)
{
    ASSERT_EQ(Load("cp: kill_number\nkills: 1\nend\ncp: kill_number\nkills: 5\nend\n"), 1);
    scenario.Start();
    CScenarioTaskString* firstLine = window.lines.GetStringAt(0);
    // Text 0 is the title, text 1 the task text.
    const CJumpString* flight = window.texts.GetJumpStringAt(1);
    ASSERT_EQ(flight->m_pTaskString, firstLine);
    // A second pointer to the same line, which must be cleared along with the text's.
    window.tooltipLine = firstLine;
    window.kills = 1;
    Tick();
    ASSERT_EQ(scenario.m_nIndex, 1);
    // The first line was at alpha 0: it went in the same tick, and
    // everything that pointed at it let go.
    EXPECT_EQ(window.lines.GetNumStrings(), 1);
    EXPECT_EQ(flight->m_pTaskString, nullptr);
    // With its line gone the text has nowhere to fly to, so the way it leaves the screen is
    // changed.
    EXPECT_EQ(flight->m_pParams->leaveKind, 1);
    EXPECT_EQ(window.tooltipLine, nullptr);
    // The text runs out its life as a title would; ASan sees no freed line.
    for (int tick = 0; tick < 300; tick++)
        Tick();
    EXPECT_EQ(window.texts.GetNumJumpStrings(), 0);
    // The second checkpoint's line was not harmed: it has become fully visible.
    EXPECT_EQ(window.lines.GetStringAt(0)->m_nAlpha, FIXED_FLOAT::FromInt(255));
}

// Values are put in by hand and not by a printf call, so a message from a scenario file cannot ask
// for arguments that do not exist.
TEST(ScenarioTaskValues, OnlyPercentDTakesAValue)
{
    struct Case
    {
        const char* message;
        int count;
        const char* text;
    };
    const int values[2] = {12, -3};
    // Each "%d" takes the next value until count is used up; the rest stay as written. "%%" is no
    // escape: in "%%d" the first sign is kept and the "%d" after it becomes 12.
    const Case cases[] = {
        {"Kill %d", 1, "Kill 12"},
        {"%d and %d", 2, "12 and -3"},
        {"%d and %d", 1, "12 and %d"},
        {"%s %n %p %", 2, "%s %n %p %"},
        {"%%d", 1, "%12"},
        {"", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(SubstituteTaskValues(c.message, values, c.count)), c.text) << c.message;
    // A null message counts as an empty one.
    EXPECT_EQ(Text(SubstituteTaskValues(nullptr, values, 2)), "");
}

// The built resource pack's levels: each scenario file reads, the campaign
// sets tasks of several kinds, the crates begin with a crate cap, survival
// never ends by its checkpoints, and every rule names a wait.
class CDemoPackScenarioGame : public CScenarioTestGame
{
public:
    // Makes the game read its files from the single built pack instead of the table of texts used
    // above.
    CDemoPackScenarioGame()
    {
        m_pZipReader = new CiPhoneZipFileReader(this);
        // A constructor cannot use the ASSERT macros, so the result is kept for the test to check.
        opened = m_pZipReader->Init((Module() + "_game_iphone.pak").c_str()) == 1;
        m_bUseResourcePacks = true;
        m_bSingleResourcePack = true;
        readPack = true;
    }
    // The directory comes from the build settings, so the pack has to be built before this test
    // can pass.
    static std::string Module() { return std::string(TEST_BUILD_DIR) + "/data/"; }
    CommonString GetModuleDirectory() override { return CommonString(Module().c_str()); }
    bool opened = false;
};

// Guards the level data rather than the code: a scenario file that is missing, misspelt or unfit
// for its mode fails here. One level per mode is tried.
TEST(DemoScenarios, EveryDemoLevelsScenarioReadsAndFitsItsMode)
{
    CDemoPackScenarioGame game;
    ASSERT_TRUE(game.opened);
    CGameDataStorage store(&game);
    // Collects what the loaders log, so that a failed check prints the reason.
    ScopedLogCapture log;
    // For each of the three groups the list is loaded first and then the details of its levels.
    ASSERT_EQ(store.LoadLevelsList("levels"), 1) << log.All();
    ASSERT_EQ(store.LoadLevelsInfo(), 1) << log.All();
    ASSERT_EQ(store.LoadMiniGameLevelsList("minigames"), 1) << log.All();
    ASSERT_EQ(store.LoadMiniGameLevelsInfo(), 1) << log.All();
    ASSERT_EQ(store.LoadSurvivalLevelsList("survival_levels"), 1) << log.All();
    ASSERT_EQ(store.LoadSurvivalLevelsInfo(), 1) << log.All();

    struct Case
    {
        const char* id;
        int mode;
        // A lower bound, so checkpoints can be added to a level without changing the test.
        int minCheckpoints;
    };
    const Case cases[] = {
        {"level1", 0, 3},
        {"dash_game", 2, 1},
        {"crates_game", 3, 1},
        {"survival1", 4, 2},
    };
    for (const Case& c : cases)
    {
        // Adds the level's id to each failure message inside this pass.
        SCOPED_TRACE(c.id);
        const CGameDataStorage::TLevelData* level = store.GetLevelInfo(c.id);
        ASSERT_NE(level, nullptr);
        // The scenario reader takes an empty path as success with no checkpoints, so a level
        // without a file name has to be caught here.
        ASSERT_GT(level->scenario_file.Length(), 0);
        CScenario scenario(&game);
        game.Window().scenario = &scenario;
        game.Window().mode = c.mode;
        const CommonString path =
            game.GetModuleDirectory() + CommonString("Data\\Levels\\") + level->scenario_file;
        ASSERT_EQ(scenario.Init(path.GetDataConst()), 1) << log.All();
        ASSERT_GE(scenario.GetNumCheckpoints(), c.minCheckpoints);
        std::vector<int> kinds;
        for (int i = 0; i < scenario.GetNumCheckpoints(); i++)
        {
            const CScenarioCheckpoint* checkpoint = scenario.GetCheckpointAt(i);
            // Collects each kind once, so the size of the list is the number of different kinds.
            if (std::find(kinds.begin(), kinds.end(), checkpoint->m_nKind) == kinds.end())
                kinds.push_back(checkpoint->m_nKind);
            for (int r = 0; r < checkpoint->m_SpawnRules.GetCount(); r++)
            {
                EXPECT_GE(checkpoint->m_SpawnRules[r]->max, 1);
                EXPECT_GE(checkpoint->m_SpawnRules[r]->range_s, 1);
            }
            // The dash mode may do without spawn rules; in the other modes each checkpoint needs
            // at least one, its own or carried over.
            if (c.mode != 2)
            {
                EXPECT_GT(checkpoint->m_SpawnRules.GetCount(), 0) << i;
            }
        }
        if (c.mode == 0)
        {
            EXPECT_GE(kinds.size(), 3u);
        }
        if (c.mode == 3)
        {
            EXPECT_GE(scenario.GetCheckpointAt(0)->m_nMaxCrates, 1);
        }
        if (c.mode == 4)
        {
            // Survival should not run out of checkpoints, so its last one must ask for a number of
            // kills out of reach.
            const auto* last = dynamic_cast<const CScenarioCheckpointKillNumber*>(
                scenario.GetCheckpointAt(scenario.GetNumCheckpoints() - 1));
            ASSERT_NE(last, nullptr);
            EXPECT_GE(last->m_nKillsNeeded, 100000);
        }
        // Started in its mode, the first checkpoint is announced.
        game.Window().texts.RemoveAllJumpStrings();
        // The window is shared by all the cases, so it is emptied before the counts below.
        game.Window().lines.RemoveAllStrings();
        scenario.Start();
        // The title and the task text. The first checkpoint is announced in each of these four
        // modes.
        EXPECT_EQ(game.Window().texts.GetNumJumpStrings(), 2);
        EXPECT_EQ(game.Window().lines.GetNumStrings(), 1);
        game.Window().texts.RemoveAllJumpStrings();
        game.Window().lines.RemoveAllStrings();
        // The scenario dies at the end of this pass while the window lives on, so the window has
        // to let go of it here.
        game.Window().scenario = nullptr;
    }
}

} // namespace
