// The heads-up display against a window double: the score's roll-up and
// red blink, the life bar's width and colour, the charge texts in the
// buttons' corners, the highlight pulse, the nitro gauge's fade, the
// record piece and the sets it needs.
#include "HUD.h"

#include "GameTestSupport.h"
#include "IFile.h"
#include "UpgradeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Tests change these public fields between ticks and the display reads them back through
// IHUDWindow, so a new health or nitro value shows after the next RunProcess. GetAbility indexes a
// two-entry array without a check, so the ability passed in has to be 0 or 1.
class CHUDTestWindow : public IHUDWindow
{
public:
    int GetHudGameMode() const override { return mode; }
    bool HasLevelWorld() const override { return levelWorld; }
    bool GetWormHealth(FIXED_FLOAT_16& h, FIXED_FLOAT_16& m) const override
    {
        h = health;
        m = maximum;
        return true;
    }
    THUDAbility GetAbility(int ability) const override { return abilities[ability]; }
    void GetNitroTime(int& r, int& d) const override
    {
        r = remaining;
        d = duration;
    }
    int GetCheckpointIndex() const override { return checkpoint; }
    CUpgradeManager* GetHudUpgradeManager() override { return nullptr; }
    // Fixed centres let the tests work out corners by hand: at scale 1 the 60 by 40 button picture
    // centred on (440, 280) spans 410 to 470 across and 260 to 300 down.
    void GetAbilityButtonCentre(int ability, int& x, int& y) const override
    {
        x = ability == 0 ? 440 : 380;
        y = 280;
    }
    FIXED_FLOAT_16 GetAbilityButtonScale(int) const override { return FIXED_FLOAT_16::FromInt(1); }
    bool IsAbilityInterfaceEnabled(int) const override { return true; }

    int mode = 0;
    bool levelWorld = true;
    FIXED_FLOAT_16 health = FIXED_FLOAT_16::FromInt(100);
    FIXED_FLOAT_16 maximum = FIXED_FLOAT_16::FromInt(100);
    THUDAbility abilities[2] = {{1, 5, 0, false}, {2, 5, 0, false}};
    int remaining = 0;
    int duration = 0;
    int checkpoint = 0;
};

// PostConstructNeedsEveryRequiredSet searches this text for exact pieces, so its spacing and line
// ends matter. The two numbers after a file name split the picture into frames; without them the
// gauge counts as a single frame.
const char kSets[] = "set = worm_life_prog\nfile = ui\\life\nend\n"
                     "set = hud_icon_nitro\nfile = ui\\icon\nend\n"
                     "set = hud_icon_fire\nfile = ui\\icon\nend\n"
                     "set = btn_ability_nitro\nfile = ui\\button\nend\n"
                     "set = btn_ability_fire\nfile = ui\\button\nend\n"
                     "set = upgrades_hud\nfile = ui\\pips, 2, 2\nend\n"
                     "set = Nitro_timer\nfile = ui\\gauge, 2, 2\nend\n";

class HUD : public ::testing::Test
{
protected:
    // Called by the tests rather than from SetUp, because one of them passes its own sets and
    // starts up repeatedly. It returns void because the ASSERT macros return from the function
    // they stand in. The set list and pictures go to the folder before Init runs on it.
    void StartUp(const std::string& sets = kSets)
    {
        pack.files["ui\\sprites_gameplay.txt"] = sets;
        WriteFakePack(folder, pack);
        WritePngFile(folder.Image("ui\\life.png"), SolidImage(100, 10, 255, 255, 255));
        WritePngFile(folder.Image("ui\\icon.png"), SolidImage(16, 16, 255, 0, 0));
        WritePngFile(folder.Image("ui\\button.png"), SolidImage(60, 40, 0, 0, 255));
        WritePngFile(folder.Image("ui\\pips.png"), SolidImage(16, 8, 0, 255, 0));
        WritePngFile(folder.Image("ui\\gauge.png"), SolidImage(40, 100, 0, 255, 255));
        WritePngFile(folder.Image("ui\\gameplay\\hud_bg_0.png"), SolidImage(480, 24, 20, 20, 20));
        WritePngFile(folder.Image("ui\\gameplay\\hud_bg_1.png"), SolidImage(120, 30, 20, 20, 20));
        // The new game is constructed before reset destroys the old one, so a test that starts up
        // again empties the pointer first to keep two games from overlapping.
        game.reset(new CGameTestGame(folder));
        ASSERT_TRUE(game->Init(480, 320));
        // The loader's font steps, as the play screen finds them done.
        for (int i = 0; i < 8; i++)
            ASSERT_EQ(1, game->LoadFonts(i));
        ASSERT_EQ(1, game->ReLoadFontsLastStep());
        // Score() and the right-handed option go through the current profile, so one has to be
        // added and selected before a test touches them.
        CApplicationData* data = game->AppData();
        data->m_nCurrentUserProfile = data->AddUserProfile();
        ASSERT_NE(game->CurrentProfile(), nullptr);
    }
    // A reference into the live profile: assigning to it changes the run's score under a display
    // that is already built.
    int& Score() { return game->CurrentProfile()->m_SessionParams.m_nParams[0]; }
    // EXPECT is used because a function returning a value can't hold an ASSERT; the display is
    // handed back even after a failed build. Several displays may share the game and window.
    std::unique_ptr<CHUD> MakeHud()
    {
        std::unique_ptr<CHUD> hud(new CHUD(game.get(), &window));
        EXPECT_EQ(1, hud->PostConstruct());
        return hud;
    }

    TFakePack pack;
    CImageTestGame folder;
    std::unique_ptr<CGameTestGame> game;
    CHUDTestWindow window;
};

TEST_F(HUD, TheScoreRollsUpAndAForcedUpdateJumps)
{
    StartUp();
    Score() = 25;
    auto hud = MakeHud();
    EXPECT_EQ(25, hud->shownScore);
    // From 25 the shown score climbs 10 a tick, so one tick gives 35. The remaining 1015 takes 102
    // ticks, the last adding just 5, and the loop of 200 proves it doesn't overshoot.
    Score() = 1050;
    hud->RunProcess();
    EXPECT_EQ(35, hud->shownScore);
    for (int i = 0; i < 200; i++)
        hud->RunProcess();
    EXPECT_EQ(1050, hud->shownScore) << "stops at the run's score";
    EXPECT_EQ("1,050", std::string(hud->scoreText.GetDataConst()));
    Score() = 500;
    hud->RunProcess();
    EXPECT_EQ(1050, hud->shownScore) << "a lower score waits for a forced update";
    hud->UpdateScore(true);
    EXPECT_EQ(500, hud->shownScore);

    window.mode = 2;
    // Built while the score is 500, so this display starts there, and one tick towards 5000 gives
    // 1500.
    auto dash = MakeHud();
    Score() = 5000;
    dash->RunProcess();
    EXPECT_EQ(1500, dash->shownScore) << "1000 a tick in the dash";
}

TEST_F(HUD, TheScoreBlinksRedInRunsOfEightTicks)
{
    StartUp();
    auto hud = MakeHud();
    hud->BlinkScoreRed();
    std::string pattern;
    for (int i = 0; i < 42; i++)
    {
        // Sampled before the tick, so the first character is the state straight after
        // BlinkScoreRed. The pattern fits a counter falling from 40 by one a tick: hidden at 40,
        // red for 39 to 32, hidden for 31 to 24, and so on until it is plain at 0.
        pattern += !hud->ScoreVisible() ? '.' : (hud->ScoreRed() ? 'r' : 'w');
        hud->RunProcess();
    }
    EXPECT_EQ("." + std::string(8, 'r') + std::string(8, '.') + std::string(8, 'r') + std::string(8, '.') +
                  std::string(7, 'r') + "ww",
              pattern);
}

TEST_F(HUD, TheLifeBarFollowsHealth)
{
    StartUp();
    struct Case
    {
        int health;
        int width;
        int r, g, b;
    };
    // Width is the share of the 100-pixel life picture, held between 0 and 100. Above half, red
    // grows as health drops: at 75 it is 255 * 25 / 50, cut to 127. Below half, green shrinks the
    // same way, and an empty bar has no colour.
    const Case cases[] = {
        {100, 100, 0, 255, 0}, {150, 100, 0, 255, 0}, {50, 50, 255, 255, 0}, {75, 75, 127, 255, 0},
        {25, 25, 255, 127, 0}, {0, 0, 0, 0, 0},       {-5, 0, 0, 0, 0},
    };
    auto hud = MakeHud();
    for (const Case& c : cases)
    {
        window.health = FIXED_FLOAT_16::FromInt(c.health);
        hud->RunProcess();
        EXPECT_EQ(c.width, hud->lifeBarWidth) << c.health;
        EXPECT_EQ(c.r, hud->lifeR) << c.health;
        EXPECT_EQ(c.g, hud->lifeG) << c.health;
        EXPECT_EQ(c.b, hud->lifeB) << c.health;
    }
    window.maximum = FIXED_FLOAT_16::FromRaw(100);
    window.health = FIXED_FLOAT_16::FromRaw(50);
    hud->RunProcess(); // a tiny maximum divides by at least 1
    EXPECT_GE(hud->lifeBarWidth, 0);
}

TEST_F(HUD, ChargesSitInTheButtonsCornerAndTheGaugeMovesForTheRightHanded)
{
    StartUp();
    window.abilities[0].charges = 3;
    auto hud = MakeHud();
    EXPECT_EQ("x3", std::string(hud->abilities[0].chargeText.GetDataConst()));
    const int width = hud->chargeFont->Length2("x3");
    EXPECT_EQ(440 + 30 - width, hud->abilities[0].chargeX) << "right edge on the button's right edge";
    EXPECT_EQ(280 + 20 - hud->chargeFont->GetCharHeight(), hud->abilities[0].chargeY);
    EXPECT_EQ(462, hud->nitroX);

    game->CurrentProfile()->m_bRightHanded = true;
    auto left = MakeHud();
    EXPECT_EQ(440 - 30, left->abilities[0].chargeX) << "bottom-left corner";
    // Mirroring takes the gauge's frame width off as well: the 40-pixel picture holds two frames
    // across, so 480 - 20 - 462 = -2. The gauge overhangs the left edge by the same 2 pixels as it
    // did the right.
    EXPECT_EQ(480 - 20 - 462, left->nitroX);
}

TEST_F(HUD, TheHighlightPulsesBetweenNoneAndFull)
{
    StartUp();
    auto hud = MakeHud();
    hud->HighlightAbilityButton(1, true);
    std::vector<int> levels;
    for (int i = 0; i < 14; i++)
    {
        levels.push_back(hud->abilities[1].highlightLevel);
        hud->RunProcess();
    }
    // Steps of 24 from 0 reach 240 after ten ticks; the next would be 264 and is held at 255,
    // after which the level comes back down by 24.
    EXPECT_EQ((std::vector<int>{0, 24, 48, 72, 96, 120, 144, 168, 192, 216, 240, 255, 231, 207}), levels);
    hud->HighlightAbilityButton(1, false);
    hud->HighlightAbilityButton(7, true); // no such ability
    EXPECT_FALSE(hud->abilities[1].highlighted);
}

TEST_F(HUD, TheNitroGaugeEmptiesAndFadesOut)
{
    StartUp();
    auto hud = MakeHud();
    window.abilities[0].running = true;
    window.duration = 100;
    window.remaining = 50;
    for (int i = 0; i < 20; i++)
        hud->RunProcess();
    EXPECT_EQ(255, hud->nitroFade);
    // Half the time left, 50 of 100, gives half the bar: 45 of 90.
    EXPECT_EQ(hud->nitroFullBarHeight / 2, hud->nitroBarHeight);
    EXPECT_EQ(90, hud->nitroFullBarHeight);
    window.abilities[0].running = false;
    // The bar drops to nothing once the ability stops, while the gauge itself is still fading. A
    // steady whole step of 16 fits the counts: 15 ticks take 240 and leave 15, and the sixteenth
    // reaches 0.
    for (int i = 0; i < 15; i++)
        hud->RunProcess();
    EXPECT_GT(hud->nitroFade, 0);
    EXPECT_EQ(0, hud->nitroBarHeight);
    hud->RunProcess();
    EXPECT_EQ(0, hud->nitroFade) << "16 ticks";
}

// Every part of the display drawn in each mode on a software surface, the
// highlight and the gauge on.
TEST_F(HUD, DrawsInEveryMode)
{
    StartUp();
    std::unique_ptr<IDibBitmap> target(game->CreateBitmapObject());
    ASSERT_EQ(1, target->Create(480, 320));
    window.abilities[0].running = true;
    window.duration = 10;
    window.remaining = 5;
    // No pixels are compared; the test passes when drawing gets through each of these modes
    // without failing. The display is rebuilt after the mode changes.
    for (int mode : {0, 2, 3, 4, 5, 9})
    {
        window.mode = mode;
        auto hud = MakeHud();
        hud->HighlightAbilityButton(0, true);
        hud->BlinkScoreRed();
        for (int i = 0; i < 3; i++)
        {
            hud->RunProcess();
            hud->Draw(target.get());
        }
    }
    // Without PostConstruct nothing has been loaded, and Draw still has to return normally.
    CHUD unbuilt(game.get(), &window);
    unbuilt.Draw(target.get());
}

TEST_F(HUD, TheRecordPieceRestartsHighlights)
{
    StartUp();
    auto hud = MakeHud();
    hud->HighlightAbilityButton(0, true);
    hud->BlinkScoreRed();
    for (int i = 0; i < 5; i++)
        hud->RunProcess();
    std::unique_ptr<IMemFile> file(game->CreateMemoryFileObject());
    ASSERT_EQ(1, file->Create(100));
    // The flag picks the direction: true writes the record, false reads it. Writing leaves the
    // position at the end, hence the seek before reading.
    ASSERT_EQ(1, hud->Serialize(file.get(), true));
    EXPECT_EQ(6, file->GetCurPos());
    file->Seek(0, FILE_SEEK_START);
    auto restored = MakeHud();
    ASSERT_EQ(1, restored->Serialize(file.get(), false));
    EXPECT_TRUE(restored->abilities[0].highlighted);
    // The pulse had climbed for five ticks, but the record keeps just whether a button is
    // highlighted, so the level starts again from 0. The blink counter does carry over.
    EXPECT_EQ(0, restored->abilities[0].highlightLevel);
    EXPECT_FALSE(restored->abilities[1].highlighted);
    EXPECT_EQ(35, restored->blinkCounter);
    file->Seek(0, FILE_SEEK_START);
    // Three bytes of a six-byte record: the read has to report failure when the data runs out.
    std::unique_ptr<IMemFile> cut(game->CreateMemoryFileObject());
    ASSERT_EQ(1, cut->Create(3));
    cut->WriteData("\1\0\5", 3);
    cut->Seek(0, FILE_SEEK_START);
    EXPECT_EQ(0, restored->Serialize(cut.get(), false));
}

TEST_F(HUD, PostConstructNeedsEveryRequiredSet)
{
    const char* const required[] = {"worm_life_prog", "hud_icon_nitro", "hud_icon_fire", "upgrades_hud",
                                    "Nitro_timer"};
    for (const char* set : required)
    {
        std::string sets = kSets;
        const std::string entry = std::string("set = ") + set + "\n";
        // Renaming the entry leaves its picture and the other sets intact, so the refusal can only
        // come from the missing name.
        sets.replace(sets.find(entry), entry.size(), "set = renamed\n");
        game.reset();
        StartUp(sets);
        CHUD hud(game.get(), &window);
        EXPECT_EQ(0, hud.PostConstruct()) << set;
        EXPECT_FALSE(game->m_bTrueColorTextures) << "the texture option is put back";
    }
    game.reset();
    // The 11 characters replaced are "gauge, 2, 2", which removes the frame split.
    StartUp(std::string(kSets).replace(std::string(kSets).find("gauge, 2, 2"), 11, "gauge"));
    CHUD oneFrame(game.get(), &window);
    EXPECT_EQ(0, oneFrame.PostConstruct()) << "a one-frame gauge";
    window.levelWorld = false;
    CHUD noWorld(game.get(), &window);
    EXPECT_EQ(0, noWorld.PostConstruct());
    CHUD noWindow(game.get(), nullptr);
    EXPECT_EQ(0, noWindow.PostConstruct());
}

} // namespace
