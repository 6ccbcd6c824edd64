// The upgrade manager and its widgets: the table's shape, offers drawn from
// the remaining levels and the shared random table, the choice flow in the
// dialog, the explanation texts, the record piece and its bounds, and the
// captions. The gameplay window is a double over a layout of the test's
// own, with the worm, floating texts and tooltips as switches.
#include "UpgradeManager.h"

#include "GameTestSupport.h"
#include "LogCapture.h"
#include "MemFile.h"
#include "RandomTables.h"
#include "UpgradeWidgets.h"
#include "serializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

namespace
{

// A row's values are indexed by level from 0, so the top level is one less than the number of
// values: 2 for size, 1 for speed, 2 for skin, 1 for nitro and 3 for fireball. The level lists in
// the tests rely on these tops.
const char kTable[] = "size = 1.0, 1.25, 1.5\n"
                      "speed = 1.0, 1.1\n"
                      "skin = 1.0, 0.9, 0.8\n"
                      "nitro = 1.0, 1.5\n"
                      "fireball = 0, 1, 2, 3\n";

// Widgets are looked up by these ids, so renaming one breaks the tests that find it. The caption
// with %s and the section for button 5 are inputs for the caption and button tests, and the skip
// button's command is tied to the back action that closes the dialog.
const char kLayout[] = R"(
root = "root_GAMEPLAY"
  child = "btn_upgrade_avail"
    position = 300, 40
  end
  actions
    onCommand = "btn_upgrades_skip", "actionBack"
    onCommand = "dlg_upgrades", "acn_show_upgrades"
  end
end
button = "btn_upgrade_avail"
  size = 150, 24
end
action = "acn_show_upgrades"
  createV2 = "dlg_upgrades", 0, 0, center, center, center, center, 1, 0, 0.3, 1, 0.3
end
dialog = "dlg_upgrades"
  size = 400, 300
  child = "img_upgrade_dummy0"
    position = 20, 40
  end
  child = "img_upgrade_dummy1"
    position = 220, 40
  end
  child = "img_upgrade_dummy2"
    position = 20, 120
  end
  child = "txt_curr_upgrade_0"
    position = 300, 120
  end
  child = "txt_curr_upgrade_1"
    position = 300, 140
  end
  child = "txt_upgrade_explain_1"
    position = 20, 220
  end
  child = "txt_or"
    position = 190, 220
  end
  child = "txt_upgrade_explain_2"
    position = 220, 220
  end
  child = "btn_upgrades_skip"
    position = 180, 260
  end
end
image = "img_upgrade_dummy0"
  size = 150, 60
end
image = "img_upgrade_dummy1"
  size = 150, 60
end
image = "img_upgrade_dummy2"
  size = 100, 20
end
text = "txt_curr_upgrade_0"
  caption = "Level %d"
end
text = "txt_curr_upgrade_1"
  caption = "Speed %s"
end
text_multi = "txt_upgrade_explain_1"
  size = 150, 0
end
text_multi = "txt_upgrade_explain_2"
  size = 150, 0
end
text = "txt_or"
  caption = "or"
end
button = "btn_upgrades_skip"
  set = "upgrade_buttons"
  caption = "Skip"
end
button = "btn_upgrade_0"
  set = "upgrade_buttons"
  caption = "Size %d"
end
button = "btn_upgrade_1"
  set = "upgrade_buttons"
  caption = "Speed %d"
end
button = "btn_upgrade_2"
  set = "upgrade_buttons"
  caption = "Skin %d"
end
button = "btn_upgrade_3"
  set = "upgrade_buttons"
  caption = "Nitro %d"
end
button = "btn_upgrade_4"
  set = "upgrade_buttons"
  caption = "Fire %d%%"
end
button = "btn_upgrade_5"
  set = "upgrade_buttons"
end
)";

// Serves as both the root of the screen and the two interfaces of the gameplay window. The manager
// is a member, so its table and offer queue live as long as the window; the public flags let a
// test block the upgrade button, and the containers record what the window was told.
class CXUpgradeTestWindow : public XGameRoot, public IGameplayWindow, public IUpgradeWindow
{
public:
    explicit CXUpgradeTestWindow(CGame* game) : XGameRoot(game), manager(game) {}
    bool OnInitElement() override { return InitRoot(CommonString("ui_gameplay.txt"), "root_GAMEPLAY") == 1; }
    int RunLevel(const CommonString&) override { return 1; }
    void Pause() override {}
    void OnUpgradeDialogCancelled() override { manager.OnUpgradeDialogCancelled(); }
    CUpgradeManager* GetUpgradeManager() override { return &manager; }
    bool IsWormDestroyed() override { return wormDestroyed; }
    // Each call is kept as a pair of kind and level, so a test can check both the values and that
    // a choice was reported once.
    void OnNewUpgradeLevel(CUpgradeInfo* info, int level) override
    {
        newLevels.push_back(std::make_pair(info->m_nKind, level));
    }
    bool HaveAbsAlignedJumpStrings() override { return jumpStrings; }
    bool IsShowingTooltip(int index) override { return shownTooltips.count(index) != 0; }
    // A tooltip counts as showing from here on, because nothing takes the index out of the set
    // again.
    void ShowTooltipString(int index) override { shownTooltips.insert(index); }

    CUpgradeManager manager;
    bool wormDestroyed = false;
    bool jumpStrings = false;
    std::vector<std::pair<int, int>> newLevels;
    std::set<int> shownTooltips;
};

std::string Str(const CommonString& text)
{
    // Building a std::string from a null pointer is undefined, so a string without data is turned
    // into an empty one.
    return text.GetDataConst() ? text.GetDataConst() : "";
}

XGameRoot* MakeUpgradeWindow(CGame* game, int)
{
    return new CXUpgradeTestWindow(game);
}

class Upgrades : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be registered before ShowWindow() runs the gameplay screen, which is
        // how the double gets created.
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, MakeUpgradeWindow);
        // The pack entries are filled in before WriteFakePack() is called, and the images are
        // written before the game starts on the folder.
        pack.files["ui\\sprites_gameplay.txt"] = "set = upgrades_alert\nfile = ui\\alert\nend\n"
                                                 "set = upgrades_chart\nfile = ui\\chart, 2, 2\nend\n"
                                                 "set = upgrade_buttons\nfile = ui\\ubtn, 5, 5\nend\n";
        pack.files["ui\\iphone\\ui_gameplay.txt"] = kLayout;
        pack.files["Data\\worm_upgrades.txt"] = kTable;
        WriteFakePack(folder, pack);
        WritePngFile(folder.Image("ui\\alert.png"), SolidImage(16, 16, 255, 255, 0));
        WritePngFile(folder.Image("ui\\chart.png"), SolidImage(20, 10, 0, 255, 0));
        WritePngFile(folder.Image("ui\\ubtn.png"), SolidImage(300, 60, 0, 0, 255));
        game.reset(new CGameTestGame(folder));
        ASSERT_TRUE(game->Init(480, 320));
        CApplicationData* data = game->AppData();
        // Levels() dereferences the current profile without a check, so a profile is added and
        // selected here, and the assertion below ends the setup if that did not work.
        data->m_nCurrentUserProfile = data->AddUserProfile();
        ASSERT_NE(game->CurrentProfile(), nullptr);
        // The loader fills the shared table; a spread of our own here.
        for (int i = 0; i < 1024; i++)
            g_GameRandomTable[i] = (i * 7919 + 13) % 1000;
        // The table and its index are globals that survive from one test to the next. Resetting
        // both makes the draws the same whichever tests ran before; the first entries are 13, 932
        // and 851.
        g_GameRandomTableIndex = 0;
    }
    void TearDown() override
    {
        game.reset();
        // The registry outlives the fixture, so the factory is taken out again once the game is
        // gone, and later tests in the process do not get this window.
        RegisterGameScreen(GAME_SCREEN_GAMEPLAY, nullptr);
    }
    // The window on screen with its table read, the manager started.
    CXUpgradeTestWindow* ShowWindow()
    {
        EXPECT_TRUE(game->RunXWidget(GAME_SCREEN_GAMEPLAY, game->gameplayWindow));
        CXUpgradeTestWindow* window = dynamic_cast<CXUpgradeTestWindow*>(game->gameplayWindow);
        EXPECT_NE(window, nullptr);
        // The expectation above does not stop the function, so a failed cast returns null and the
        // caller's own assertion ends the test.
        if (!window)
            return nullptr;
        const std::string path = folder.m_Folder + "Data\\worm_upgrades.txt";
        // The table is read before Start(), since offers and levels are worked out from it.
        EXPECT_EQ(1, window->manager.Init(path.c_str()));
        window->manager.Start();
        return window;
    }
    // Kind k is kept in slot k + 1 of the session parameters. The pointer leads into the live
    // profile, so a write through it is seen by the manager at once.
    int* Levels() { return game->CurrentProfile()->m_SessionParams.m_nParams + 1; }
    // Callers pass five levels, one per kind in the order size, speed, skin, nitro, fireball.
    // Values are stored as given, which lets a test plant levels outside the table.
    void SetLevels(std::initializer_list<int> levels)
    {
        int k = 0;
        for (int level : levels)
            Levels()[k++] = level;
    }
    // A memory file over the bytes, read from its start.
    std::unique_ptr<IMemFile> MemoryFile(const std::string& bytes)
    {
        std::unique_ptr<IMemFile> file(game->CreateMemoryFileObject());
        // The extra byte keeps the size above zero when the content is empty, as it is for the
        // last of the refused tables.
        EXPECT_EQ(1, file->Create(unsigned(bytes.size() + 1)));
        file->WriteData(bytes.data(), int(bytes.size()));
        // Writing leaves the position behind the data, so it goes back to the start for the
        // reader.
        file->Seek(0, FILE_SEEK_START);
        return file;
    }
    // Packs each number as four bytes, lowest first, so 5 becomes 05 00 00 00 and -1 becomes ff ff
    // ff ff. An offer record is a count followed by two kinds per offer.
    std::string Record(std::initializer_list<int> ints)
    {
        std::string bytes;
        for (int value : ints)
            for (int i = 0; i < 4; i++)
                bytes += char((unsigned(value) >> (8 * i)) & 0xff);
        return bytes;
    }
    XWidget* Find(const char* id) { return game->gameplayWindow->FindChildWithWidgetId(id); }
    // Gives null while no dialog is on screen, which the tests use as the sign that it is closed.
    CXUpgradeDialog* Dialog() { return dynamic_cast<CXUpgradeDialog*>(Find("dlg_upgrades")); }
    // Runs ticks until the fades are over.
    void Settle(int ticks = 40) { RunTicks(*game, ticks); }
    // Touches the upgrade button's command as the dialog gets it.
    void Press(const char* id)
    {
        CXUpgradeDialog* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        // The message carries the id as a pointer packed into an integer, so the string must stay
        // alive during the call; the tests pass literals.
        dialog->OnMessage(dialog, XMSG_COMMAND, reinterpret_cast<intptr_t>(id), 0);
    }

    TFakePack pack;
    CImageTestGame folder;
    // Declared last so that it is destroyed first, while the folder it was created on still
    // exists.
    std::unique_ptr<CGameTestGame> game;
};

// ---------------------------------------------------------------------------
// The table

TEST_F(Upgrades, TheTableKeepsFileOrderUnknownKeysAndAtMostFifteenValues)
{
    CUpgradeManager manager(game.get());
    auto file = MemoryFile(std::string(kTable) + "boost = 1, 2\n// a comment\nnot a property line\n"
                                                 "fireball = 0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n");
    ASSERT_EQ(1, manager.ReadUpgradesInfoFile(file.get()));
    // Five known rows, the unknown key and the second fireball row make seven; the comment and the
    // line without a property add none.
    ASSERT_EQ(7, manager.GetNumTableEntries());
    EXPECT_EQ(-1, manager.m_Table[5]->m_nKind);
    EXPECT_EQ(2, manager.m_Table[5]->GetNumLevels());
    // The row lists 17 values, of which the last two are dropped.
    EXPECT_EQ(15, manager.m_Table[6]->GetNumLevels()) << "at most 15 values";
    EXPECT_EQ(manager.m_Table[6], manager.GetUpgradeInfo(UPGRADE_FIREBALL)) << "the last entry of a kind";
    // Values are 16.16 fixed point: 1.25 * 65536 is 81920, and 0.9 * 65536 is 58982.4, which is
    // kept as 58982.
    EXPECT_EQ(FIXED_FLOAT_16::FromRaw(81920), manager.m_Table[0]->m_Values[1]); // 1.25
    EXPECT_EQ(FIXED_FLOAT_16::FromRaw(58982), manager.m_Table[2]->m_Values[1]); // 0.9
    // The lookup goes by kind and not by row: row 5 exists, but its kind is -1, so asking for kind
    // 5 finds nothing.
    EXPECT_EQ(nullptr, manager.GetUpgradeInfo(5));
}

// Position k stands for kind k in every count: a table of another shape is
// refused instead of read past its end.
TEST_F(Upgrades, ATableOfAnotherShapeIsRefused)
{
    const char* const tables[] = {
        "size = 1\nspeed = 1\nskin = 1\nnitro = 1\n",                          // four kinds
        "boost = 1\nsize = 1\nspeed = 1\nskin = 1\nnitro = 1\nfireball = 0\n", // a stray line first
        "speed = 1\nsize = 1\nskin = 1\nnitro = 1\nfireball = 0\n",            // out of order
        "size = 1\nspeed =\nskin = 1\nnitro = 1\nfireball = 0\n",              // a kind without values
        "",
    };
    for (const char* table : tables)
    {
        CUpgradeManager manager(game.get());
        auto file = MemoryFile(table);
        EXPECT_EQ(0, manager.ReadUpgradesInfoFile(file.get())) << table;
        // A refused table must leave no rows behind, and a request on the empty manager has to
        // answer 0 instead of reaching for a row.
        EXPECT_EQ(0, manager.GetNumTableEntries());
        EXPECT_EQ(0, manager.RequestUpgrade());
    }
    // The capture has to be in place before Init(), because the message is logged during that
    // call.
    ScopedLogCapture log;
    WriteText(folder.m_Folder + "bad_upgrades.txt", tables[0]);
    CUpgradeManager manager(game.get());
    EXPECT_EQ(0, manager.Init((folder.m_Folder + "bad_upgrades.txt").c_str()));
    EXPECT_NE(log.All().find("bad_upgrades.txt: needs size, speed, skin, nitro and fireball first"),
              std::string::npos)
        << log.All();
    EXPECT_EQ(0, manager.Init(nullptr));
    EXPECT_EQ(0, manager.Init((folder.m_Folder + "missing.txt").c_str()));
}

// ---------------------------------------------------------------------------
// Offers

TEST_F(Upgrades, OffersFollowTheRemainingLevels)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    // The new profile starts at level 0 in each kind, so the levels left are the tops themselves,
    // 9 in total.
    EXPECT_EQ(2 + 1 + 2 + 1 + 3, manager.GetNumUnfinishedUpgrades());

    SetLevels({2, 1, 2, 1, 3});
    EXPECT_EQ(0, manager.RequestUpgrade()) << "every kind at the top";
    // The button follows the queue when the manager is processed, not when an offer is requested.
    manager.RunProcess();
    auto* button = dynamic_cast<CXUpgradeAvailableButton*>(Find("btn_upgrade_avail"));
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->IsShown());

    SetLevels({0, 1, 2, 1, 3}); // r = (2, 0, 0, 0, 0)
    EXPECT_EQ(1, manager.RequestUpgrade());
    EXPECT_EQ(1, manager.RequestUpgrade());
    // Size has two levels left and both are spoken for by the queued offers. Without counting the
    // queue, a third offer could come up with nothing left to raise.
    EXPECT_EQ(0, manager.RequestUpgrade()) << "every queued offer is backed by a level";
    ASSERT_EQ(2, manager.GetNumPendingUpgrades());
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(0, manager.GetPendingOffer(i).first);
        // A second kind of -1 marks an offer with a single choice.
        EXPECT_EQ(-1, manager.GetPendingOffer(i).second);
    }
    EXPECT_EQ("UPGRADES: 2", Str(button->upgradeCaption));
}

TEST_F(Upgrades, DrawsArePairsOfDistinctKindsSmallerFirst)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    // Two kinds left: always those two, whatever the random table holds.
    SetLevels({2, 0, 2, 0, 3});
    for (int i = 0; i < 50; i++)
    {
        int first = 0;
        int second = 0;
        manager.GetRandomUpgradeButtonTypes(first, second);
        EXPECT_EQ(1, first);
        EXPECT_EQ(3, second);
    }
    // With all five kinds open there are ten possible pairs. The order check also rules out a pair
    // of equal kinds, and the set counts how many different pairs turn up in 400 draws.
    SetLevels({0, 0, 0, 0, 0});
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 400; i++)
    {
        int first = 0;
        int second = 0;
        manager.GetRandomUpgradeButtonTypes(first, second);
        ASSERT_LT(first, second);
        ASSERT_GE(first, 0);
        ASSERT_LT(second, NUM_UPGRADE_KINDS);
        seen.insert(std::make_pair(first, second));
    }
    EXPECT_GT(seen.size(), 5u) << "the table spreads the draws";
}

// Levels read back from a profile or a checkpoint may be anything: they
// count as within the kind's levels.
TEST_F(Upgrades, StoredLevelsOutOfRangeCountWithinTheKindsLevels)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    // Worked through, -5 counts as 0 and leaves 2 for size, 1000000 counts as 1 and leaves 0 for
    // speed, the largest int counts as 2 and leaves 0 for skin, the smallest counts as 0 and
    // leaves 1 for nitro, and fireball at 1 leaves 2.
    SetLevels({-5, 1000000, 0x7fffffff, int(0x80000000), 1});
    EXPECT_EQ(0, manager.GetLevel(0));
    EXPECT_EQ(1, manager.GetLevel(1));
    EXPECT_EQ(2, manager.GetLevel(2));
    EXPECT_EQ(0, manager.GetLevel(3));
    EXPECT_EQ(2 + 0 + 0 + 1 + 2, manager.GetNumUnfinishedUpgrades());
    int first = 0;
    int second = 0;
    manager.GetRandomUpgradeButtonTypes(first, second);
    EXPECT_GE(first, 0);
}

// ---------------------------------------------------------------------------
// The choice

TEST_F(Upgrades, ChoosingRaisesTheLevelTellsTheWormOnceAndConsumesTheOffer)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    SetLevels({0, 1, 2, 1, 3}); // only size left: (0, -1) offers
    ASSERT_EQ(1, manager.RequestUpgrade());
    ASSERT_EQ(1, manager.RequestUpgrade());
    manager.RunProcess();
    EXPECT_EQ(1u, window->shownTooltips.count(UPGRADE_TOOLTIP)) << "the tooltip about the button";
    // The button needs 16 ticks to fade in, so 20 are enough to have it fully shown before it is
    // pressed.
    Settle(20);
    manager.OnUpgradeButtonPressed();
    ASSERT_NE(Dialog(), nullptr);
    ASSERT_TRUE(manager.IsChoiceOpen());
    EXPECT_NE(Find("btn_upgrade_0"), nullptr);
    EXPECT_FALSE(Find("txt_or")->IsVisible()) << "a single kind hides the second half";
    EXPECT_FALSE(Find("img_upgrade_dummy1")->IsVisible());
    EXPECT_FALSE(Find("txt_upgrade_explain_2")->IsVisible());
    // The step from 1.0 to 1.25 is 25 percent, but the text shows 30.
    EXPECT_EQ("(Grow by 30%)",
              std::string(dynamic_cast<XText*>(Find("txt_upgrade_explain_1"))->caption.GetDataConst()));
    Settle();

    game->Draw(); // the caption, the charts and the buttons on a software screen

    Press("btn_upgrade_0");
    game->Draw(); // the chosen button grows as it fades
    EXPECT_EQ(1, Levels()[0]);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), window->newLevels);
    // Two offers were queued and one is used up. The other named size, which has just changed, so
    // it is drawn again and comes out as size alone, with one level left.
    ASSERT_EQ(1, manager.GetNumPendingUpgrades()) << "the single-kind offer is drawn anew";
    EXPECT_EQ(0, manager.GetPendingOffer(0).first);
    EXPECT_TRUE(manager.IsChoiceOpen()) << "the next offer is on show";
    Settle();

    // The next choice reaches the top; with nothing left the dialog closes
    // through the window's back action.
    Press("btn_upgrade_0");
    EXPECT_EQ(2, Levels()[0]);
    EXPECT_EQ(0, manager.GetNumPendingUpgrades());
    EXPECT_FALSE(manager.IsChoiceOpen());
    Settle();
    // The choice ends at once, while the dialog itself leaves the screen during the ticks run
    // above.
    EXPECT_EQ(nullptr, Dialog());
    EXPECT_EQ(2u, window->newLevels.size());
}

TEST_F(Upgrades, AChoiceAtTheTopStillConsumesTheOfferAndSkipKeepsIt)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    // Size has two levels left and speed one, and no other kind is open, so the draw can give
    // nothing but this pair.
    SetLevels({0, 0, 2, 1, 3}); // size and speed left: (0, 1)
    ASSERT_EQ(1, manager.RequestUpgrade());
    ASSERT_EQ(1, manager.RequestUpgrade());
    manager.RunProcess();
    Settle(20);
    manager.OnUpgradeButtonPressed();
    ASSERT_NE(Dialog(), nullptr);
    Settle();
    Press("btn_upgrades_skip");
    // Skipping closes the choice but touches neither the queue nor the levels, so the same offers
    // come back when the button is pressed again below.
    EXPECT_FALSE(manager.IsChoiceOpen());
    EXPECT_EQ(2, manager.GetNumPendingUpgrades()) << "skip keeps the offer";
    Settle();
    EXPECT_EQ(nullptr, Dialog()) << "the skip button's back action";

    manager.OnUpgradeButtonPressed();
    Settle();
    ASSERT_TRUE(manager.IsChoiceOpen());
    // Written straight into the profile while the open offer still names speed. The press must
    // then use up the offer without raising the level or telling the window, and the remaining
    // offer may no longer name speed.
    Levels()[1] = 1; // speed reached its top meanwhile
    Press("btn_upgrade_1");
    EXPECT_EQ(1, Levels()[1]) << "no level past the top";
    EXPECT_TRUE(window->newLevels.empty());
    ASSERT_EQ(1, manager.GetNumPendingUpgrades());
    EXPECT_EQ(0, manager.GetPendingOffer(0).first) << "the offer naming speed is drawn anew";
    EXPECT_EQ(-1, manager.GetPendingOffer(0).second);
}

TEST_F(Upgrades, NothingOpensWhileTheWormIsGoneOrAFloatingTextIsUp)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    ASSERT_EQ(1, manager.RequestUpgrade());
    // An offer is queued, but the button appears when the manager is processed, so a press before
    // that must be ignored.
    manager.OnUpgradeButtonPressed();
    EXPECT_EQ(nullptr, Dialog()) << "the button was not shown yet";
    manager.RunProcess();
    window->jumpStrings = true;
    manager.RunProcess();
    auto* button = dynamic_cast<CXUpgradeAvailableButton*>(Find("btn_upgrade_avail"));
    EXPECT_FALSE(button->IsShown());
    manager.OnUpgradeButtonPressed();
    EXPECT_EQ(nullptr, Dialog());
    // The first switch is cleared before the second is set, so each is shown to block the button
    // by itself.
    window->jumpStrings = false;
    window->wormDestroyed = true;
    manager.RunProcess();
    EXPECT_FALSE(button->IsShown());
    manager.OnUpgradeButtonPressed();
    EXPECT_EQ(nullptr, Dialog());
}

// ---------------------------------------------------------------------------
// Texts

TEST_F(Upgrades, ExplanationsFollowTheValueSteps)
{
    // The explanations need just the table, so this manager works without a window.
    CUpgradeManager manager(game.get());
    auto file = MemoryFile(kTable);
    ASSERT_EQ(1, manager.ReadUpgradesInfoFile(file.get()));
    struct Case
    {
        int kind;
        int level;
        const char* text;
    };
    // The level is the one being reached, and its value is compared with the one before: speed
    // goes from 1.0 to 1.1, hence 10%. Level 0 has no earlier value and fireball 4 is past the
    // top, so both give an empty text, as do unknown kinds. The fireball values rise evenly, yet
    // each level has its own wording.
    const Case cases[] = {
        {UPGRADE_SIZE, 1, "(Grow by 30%)"},
        {UPGRADE_SPEED, 1, "(Move 10% faster)"},
        {UPGRADE_SKIN, 1, "(Get -10% damage)"},
        {UPGRADE_NITRO, 1, "(Powerup duration +8 sec)"},
        {UPGRADE_FIREBALL, 1, "(Maximum Damage!)"},
        {UPGRADE_FIREBALL, 2, "(Burn Through!)"},
        {UPGRADE_FIREBALL, 3, "(Get +1 shot per powerup)"},
        {UPGRADE_FIREBALL, 4, ""},
        {UPGRADE_SIZE, 0, ""},
        {5, 1, ""},
        {-1, 1, ""},
    };
    for (const Case& c : cases)
    {
        const CommonString text = manager.GetUprgradeExplanation(c.kind, c.level);
        EXPECT_EQ(c.text, std::string(text.GetDataConst() ? text.GetDataConst() : ""))
            << c.kind << " " << c.level;
    }
}

// Layout captions are never printf formats: one integer conversion is
// filled in, anything else shows as written.
TEST_F(Upgrades, CaptionsFillOnlyASingleIntegerConversion)
{
    struct Case
    {
        const char* caption;
        const char* text;
    };
    // A doubled percent sign shrinks to one only when a number is filled in, so "%d%%" gives "7%"
    // while "100%%" stays as it is. A width, a second number or a foreign conversion such as %n
    // leaves the whole caption untouched.
    const Case cases[] = {
        {"Level %d", "Level 7"},
        {"%d%%", "7%"},
        {"Speed %s", "Speed %s"},
        {"%n%d", "%n%d"},
        {"%d and %d", "%d and %d"},
        {"no number", "no number"},
        {"100%%", "100%%"},
        {"%5d", "%5d"},
        {"%u!", "7!"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Str(FormatCaptionWithInt(c.caption, 7))) << c.caption;
    // A null caption gives a string without data, unlike the empty caption above, which gives an
    // empty text.
    EXPECT_EQ(nullptr, FormatCaptionWithInt(nullptr, 7).GetDataConst());
}

TEST_F(Upgrades, TheDialogAndButtonsShowLevelsCountedFromOne)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    SetLevels({1, 0, 2, 1, 3});
    ASSERT_EQ(1, manager.RequestUpgrade()); // (0, 1)
    manager.RunProcess();
    Settle(20);
    manager.OnUpgradeButtonPressed();
    ASSERT_NE(Dialog(), nullptr);
    // Stored levels start at 0, so a stored 1 is shown as 2.
    EXPECT_EQ("Level 2",
              std::string(dynamic_cast<XText*>(Find("txt_curr_upgrade_0"))->caption.GetDataConst()));
    EXPECT_EQ("Speed %s",
              std::string(dynamic_cast<XText*>(Find("txt_curr_upgrade_1"))->caption.GetDataConst()))
        << "a caption with another conversion stays as written";
    auto* button = dynamic_cast<CXUpgradeButton*>(Find("btn_upgrade_0"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(0, button->kind);
    // The button names the level it leads to: stored level 1 goes to 2, which is shown as 3.
    EXPECT_EQ("Size 3", std::string(button->caption.GetDataConst()));
    EXPECT_NE(dynamic_cast<CXUpgradeButton*>(Find("btn_upgrade_1")), nullptr);
    EXPECT_TRUE(Find("txt_or")->IsVisible());
    EXPECT_EQ(20, Dialog()->chartRowStep);

    // Kind 5 has no run-state slot: its section makes no upgrade button.
    CXUpgradeDialog* dialog = Dialog();
    XWidget* five = dialog->DisplayWidget("ui_gameplay.txt", "btn_upgrade_5", 0, 0, 0, 0, 0, 0, false,
                                          FIXED_FLOAT(), FIXED_FLOAT(), false, FIXED_FLOAT(), FIXED_FLOAT());
    EXPECT_EQ(nullptr, dynamic_cast<CXUpgradeButton*>(five));
}

TEST_F(Upgrades, TheAvailableButtonCaptionAndItsFades)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    auto* button = dynamic_cast<CXUpgradeAvailableButton*>(Find("btn_upgrade_avail"));
    ASSERT_NE(button, nullptr);
    const struct
    {
        // Zero and negative counts give no text, one gives the bare word, and larger counts are
        // appended.
        int count;
        const char* caption;
    } cases[] = {{0, ""}, {-3, ""}, {1, "UPGRADE"}, {3, "UPGRADES: 3"}};
    for (const auto& c : cases)
    {
        button->SetNumUpgrades(c.count);
        EXPECT_EQ(c.caption, Str(button->upgradeCaption)) << c.count;
    }
    button->Show();
    // Stops one tick short of the full fade, so that the next tick shows exactly when the button
    // becomes opaque.
    for (int i = 0; i < 15; i++)
        button->RunProcess();
    EXPECT_LT(button->alpha, 255);
    button->RunProcess();
    EXPECT_EQ(255, button->alpha) << "16 ticks";
    button->Hide();
    for (int i = 0; i < 16; i++)
        button->RunProcess();
    EXPECT_EQ(0, button->alpha);
    EXPECT_EQ(0, button->Strength());
}

// ---------------------------------------------------------------------------
// The record piece

TEST_F(Upgrades, TheOfferQueueRoundTripsAndBadRecordsAreRefused)
{
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    CUpgradeManager& manager = window->manager;
    ASSERT_EQ(1, manager.RequestUpgrade());
    ASSERT_EQ(1, manager.RequestUpgrade());
    std::unique_ptr<IMemFile> file(game->CreateMemoryFileObject());
    ASSERT_EQ(1, file->Create(1000));
    ASSERT_TRUE(manager.Serialize(file.get(), true));
    // Four bytes hold the count and eight hold each of the two offers, 20 in all.
    EXPECT_EQ(4 + 2 * 8, file->GetCurPos());
    const CUpgradeManager::TOffer a = manager.GetPendingOffer(0);
    const CUpgradeManager::TOffer b = manager.GetPendingOffer(1);
    file->Seek(0, FILE_SEEK_START);
    CUpgradeManager restored(game.get());
    {
        // A record is checked against the kinds and remaining levels, so the table must be in
        // place before the queue is read back.
        auto table = MemoryFile(kTable);
        ASSERT_EQ(1, restored.ReadUpgradesInfoFile(table.get()));
    }
    ASSERT_TRUE(restored.Serialize(file.get(), false));
    ASSERT_EQ(2, restored.GetNumPendingUpgrades());
    EXPECT_EQ(a.first, restored.GetPendingOffer(0).first);
    EXPECT_EQ(b.second, restored.GetPendingOffer(1).second);

    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
    };
    // The profile is at level 0 throughout, which leaves nine levels. Ten complete offers are
    // therefore refused for their number alone, while an offer with a single kind is accepted
    // although other kinds are open.
    const Case cases[] = {
        {"empty queue", Record({0}), true},
        {"single kind", Record({1, 4, -1}), true},
        {"more offers than levels left",
         Record({10, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), false},
        {"a huge count", Record({0x7fffffff, 0, 1}), false},
        {"a negative count", Record({-1}), false},
        {"kind 5", Record({1, 5, -1}), false},
        {"second kind 5", Record({1, 0, 5}), false},
        {"first kind -1", Record({1, -1, 2}), false},
        {"the same kind twice", Record({1, 2, 2}), false},
        {"cut short", Record({2, 0, 1, 0}), false},
    };
    for (const Case& c : cases)
    {
        auto record = MemoryFile(c.bytes);
        // The same manager takes all the records in turn. The accepted single offer leaves one in
        // the queue, so the refused record after it also proves that a failed read empties what
        // was there.
        EXPECT_EQ(c.ok, restored.Serialize(record.get(), false)) << c.name;
        if (!c.ok)
        {
            EXPECT_EQ(0, restored.GetNumPendingUpgrades()) << c.name;
        }
    }
}

} // namespace

namespace
{
// The demo table as the pack carries it: the five kinds, and the
// fireball's six levels that its placement tiers use.
TEST_F(Upgrades, TheDemoTableHasTheFiveKinds)
{
    CUpgradeManager manager(game.get());
    const std::string path = std::string(TEST_SOURCE_DIR) + "/data/Data/worm_upgrades.txt";
    ASSERT_EQ(1, manager.Init(path.c_str()));
    EXPECT_EQ(NUM_UPGRADE_KINDS, manager.GetNumTableEntries());
    EXPECT_EQ(6, manager.GetUpgradeInfo(UPGRADE_FIREBALL)->GetNumLevels());
    // At least four values per kind means at least three levels to gain above the starting one.
    for (int kind = 0; kind < NUM_UPGRADE_KINDS; kind++)
        EXPECT_GE(manager.GetUpgradeInfo(kind)->GetNumLevels(), 4) << kind;
    EXPECT_EQ("(Grow by 10%)", Str(manager.GetUprgradeExplanation(UPGRADE_SIZE, 1)));
}
} // namespace

namespace
{
// The worm reads its upgrade values through the game object, which answers
// from the running window's table and the run's levels.
TEST_F(Upgrades, TheWormReadsTheTableRowsThroughTheGame)
{
    const FIXED_FLOAT_16* values = nullptr;
    int count = 0;
    int level = 0;
    // The row is answered from the gameplay window's manager, so before ShowWindow() there is
    // nothing to read.
    EXPECT_FALSE(game->GetUpgradeRow(0, values, count, level)) << "no window";
    CXUpgradeTestWindow* window = ShowWindow();
    ASSERT_NE(window, nullptr);
    // Skin is stored as 9, above its top of 2. The returned level has to be brought within the
    // row, because the caller uses it as an index into the three values.
    SetLevels({1, 0, 9, 0, 0});
    ASSERT_TRUE(game->GetUpgradeRow(2, values, count, level));
    EXPECT_EQ(3, count);
    EXPECT_EQ(2, level) << "within the row";
    // 0.8 * 65536 is 52428.8, which is rounded to 52429.
    EXPECT_EQ(FIXED_FLOAT_16::FromRaw(52429), values[2]); // 0.8
    EXPECT_FALSE(game->GetUpgradeRow(5, values, count, level));
    EXPECT_FALSE(game->GetUpgradeRow(-1, values, count, level));
}
} // namespace
