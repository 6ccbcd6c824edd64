/*
 * Runs the jump texts of a game window tick by tick and checks the styles' looks, their course
 * through the phases, their placing, drawing and saving. A test adds a text through the fixture,
 * gets the live object back and compares its fields after a known number of RunProcess calls. A
 * text starts in APPEAR, goes on to SETTLE or HOLD and then to LEAVE, after which the manager
 * drops it, so its pointer must not be used once it has run out. The game is built anew for each
 * test, but loops inside a test share one manager and clear it themselves where old texts would
 * disturb the next case.
 */
#include "JumpString.h"

#include "ScenarioTestGame.h"

#include <gtest/gtest.h>

using namespace scenario_test;

namespace
{

struct JumpStringFixture : ::testing::Test
{
    CScenarioTestGame game;
    // Bound to the window of the game declared above, so the game has to stay the first member:
    // members are initialised in the order of declaration.
    CJumpStringManager& texts = game.Window().texts;

    // Adds one text and returns the live object, which stays in the manager's list. The check is
    // an EXPECT because an ASSERT cannot stand in a function that returns a value. A new text goes
    // to the end of the list, so the last index finds it.
    CJumpString* Show(const char* text, const char* style, int variant = 0, double x = 0, double y = 0,
                      int delay = 0, CScenarioTaskString* line = nullptr)
    {
        EXPECT_EQ(texts.ShowJumpString(text, style, variant, F(x), F(y), delay, line), 1);
        return texts.GetJumpStringAt(texts.GetNumJumpStrings() - 1);
    }
    // Ticks until the manager drops the only text.
    int TicksToEnd()
    {
        // The limit of 1000 ends the loop when a text never leaves, so such an error shows as a
        // wrong count and not as a hang. With an empty list the result is 0.
        int ticks = 0;
        while (texts.GetNumJumpStrings() > 0 && ticks < 1000)
        {
            texts.RunProcess();
            ticks++;
        }
        return ticks;
    }
};

TEST_F(JumpStringFixture, StyleTable)
{
    // One row for each look. The scales are raw 16.16 numbers: 45875 is 0.7, 78643 is 1.2 and
    // 98304 is 1.5. Score variant 7 has no colour of its own and shows the fallback, 255, 224,
    // 128, which the other score and combo rows do not use.
    struct Case
    {
        const char* style;
        int variant;
        bool gameplayFont;
        int scaleRaw;
        int life, appear, leave;
        int r, g, b;
        bool world;
        bool rises;
    };
    const Case cases[] = {
        {"score", 1, true, 45875, 6, 2, 2, 255, 160, 96, true, true},
        {"score", 2, true, 45875, 6, 2, 2, 255, 112, 64, true, true},
        {"combo", 3, true, 45875, 6, 2, 2, 255, 64, 0, true, true},
        {"score", 7, true, 45875, 6, 2, 2, 255, 224, 128, true, true},
        {"cp", 0, true, 78643, 33, 1, 1, 255, 128, 0, false, false},
        {"cp", 1, true, 78643, 33, 1, 1, 64, 0, 255, false, false},
        {"stage", 0, true, 78643, 33, 1, 1, 0, 96, 255, false, false},
        {"stage", 1, true, 78643, 33, 1, 1, 96, 96, 255, false, false},
        {"level", 0, true, 2 << 16, 49, 1, 1, 255, 128, 0, false, false},
        {"chain", 0, true, 39322, 22, 2, 2, 192, 64, 0, true, false},
        {"chain", 1, true, 52429, 33, 1, 2, 192, 64, 0, true, false},
        {"upgability", 0, true, 32768, 39, 2, 2, 255, 192, 128, true, true},
        {"upgability", 1, true, 32768, 39, 2, 2, 128, 192, 255, true, true},
        {"upgability", 2, true, 32768, 39, 2, 2, 255, 255, 0, true, true},
        {"health", 0, true, 52429, 39, 2, 2, 255, 64, 64, true, true},
        {"task", 0, false, 98304, 66, 1, 1, 255, 255, 255, false, false},
    };
    for (const Case& c : cases)
    {
        // Each case needs an empty list. A score left over at (30, 40) would push the next score
        // away from its anchor, and the newest text must be the one under test.
        texts.RemoveAllJumpStrings();
        CJumpString* jump = Show("x", c.style, c.variant, 30, 40);
        const TJumpStringParams& p = *jump->m_pParams;
        const std::string label = std::string(c.style) + " " + std::to_string(c.variant);
        EXPECT_EQ(p.font, c.gameplayFont ? &game.gameplayFont : &game.dialogFont) << label;
        EXPECT_EQ(p.scale.Raw(), c.scaleRaw) << label;
        EXPECT_EQ(p.life, c.life) << label;
        EXPECT_EQ(p.appearKind, c.appear) << label;
        EXPECT_EQ(p.leaveKind, c.leave) << label;
        EXPECT_EQ(p.red, c.r) << label;
        EXPECT_EQ(p.green, c.g) << label;
        EXPECT_EQ(p.blue, c.b) << label;
        EXPECT_EQ(p.worldAttached, c.world) << label;
        // A rising style moves up by one unit a tick, since world y grows upwards. The screen
        // styles and the chain style stand still.
        EXPECT_EQ(p.velocity, c.rises ? V(0, 1) : V(0, 0)) << label;
        EXPECT_EQ(p.opacity, 255) << label;
        EXPECT_EQ(p.effect, 0) << label;
    }
}

TEST_F(JumpStringFixture, EmptyTextIsRefusedAndUnknownStyleEndsOnItsThirdTick)
{
    EXPECT_EQ(texts.ShowJumpString(CommonString(), "score", 0, F(0), F(0), 0, nullptr), 0);
    EXPECT_EQ(texts.GetNumJumpStrings(), 0);
    // The manager accepts a style it does not know, but gives it no font, so code that reads the
    // font of a text has to expect null.
    CJumpString* jump = Show("odd", "mystery");
    EXPECT_EQ(jump->m_pParams->font, nullptr);
    EXPECT_EQ(TicksToEnd(), 3);
}

TEST_F(JumpStringFixture, CheckpointTitleZoomsElevenTicksSettlesThirtyThreeAndLeavesOverEight)
{
    CJumpString* jump = Show("Check Point reached!", "cp");
    // The title starts at 16 times its normal size and shrinks towards 1.2, so it seems to fall
    // onto the screen.
    EXPECT_EQ(jump->m_nScaleX, F(16));
    int tick = 0;
    // The first ten ticks must all stay in APPEAR with a scale still above 1.2. The eleventh, run
    // after the loop, has to land on the resting size exactly and change the phase in the same
    // tick.
    for (; tick < 10; tick++)
    {
        texts.RunProcess();
        EXPECT_EQ(jump->m_nPhase, JUMP_STRING_APPEAR) << tick;
        // Opacity grows by 32 a tick and is capped: after the seventh tick it is 224, and after
        // the eighth 256 becomes 255.
        EXPECT_EQ(jump->m_nAlpha, std::min(32 * (tick + 1), 255));
        EXPECT_GT(jump->m_nScaleX.Raw(), 78643);
    }
    texts.RunProcess();
    EXPECT_EQ(jump->m_nPhase, JUMP_STRING_SETTLE);
    EXPECT_EQ(jump->m_nScaleX.Raw(), 78643);
    // The settling phase lasts as long as the style's life, 33 ticks. The phase is not checked on
    // the last round because that tick already switches to LEAVE.
    for (int settle = 1; settle <= 33; settle++)
    {
        texts.RunProcess();
        if (settle < 33)
        {
            EXPECT_EQ(jump->m_nPhase, JUMP_STRING_SETTLE) << settle;
        }
        // Narrower and taller by as much.
        EXPECT_EQ((jump->m_nScaleX + jump->m_nScaleY).Raw(), 2 * 78643);
    }
    // The title is still squeezed when it begins to leave, so the leaving phase has to start from
    // the current scale and not from the resting one.
    EXPECT_EQ(jump->m_nPhase, JUMP_STRING_LEAVE);
    EXPECT_LT(jump->m_nScaleX.Raw(), 78643);
    EXPECT_EQ(TicksToEnd(), 8);
}

TEST_F(JumpStringFixture, ScoreGrowsFourteenTicksHoldsSixAndFadesEight)
{
    // A score is opaque from the start and grows from nothing, unlike the titles, which fade in
    // while they shrink. Its whole run is 14 + 6 + 8 = 28 ticks.
    CJumpString* jump = Show("100", "score", 0, 10, 20);
    EXPECT_EQ(jump->m_nAlpha, 255);
    for (int tick = 1; tick <= 13; tick++)
    {
        texts.RunProcess();
        EXPECT_EQ(jump->m_nPhase, JUMP_STRING_APPEAR) << tick;
        EXPECT_LT(jump->m_nScaleX.Raw(), 45875);
    }
    texts.RunProcess();
    EXPECT_EQ(jump->m_nPhase, JUMP_STRING_HOLD);
    EXPECT_EQ(jump->m_nScaleX.Raw(), 45875);
    // It rises one unit a tick meanwhile.
    EXPECT_EQ(jump->m_vPosition, V(10, 34));
    // The six ticks are the life from the style table. The last of them ends the hold, so LEAVE is
    // already set here, and the eight ticks counted below are all fading.
    for (int tick = 1; tick <= 6; tick++)
        texts.RunProcess();
    EXPECT_EQ(jump->m_nPhase, JUMP_STRING_LEAVE);
    EXPECT_EQ(TicksToEnd(), 8);
}

TEST_F(JumpStringFixture, StartDelayHoldsTheTextStill)
{
    CJumpString* jump = Show("100", "score", 0, 10, 20, 5);
    // During the delay neither the scale nor the position may change. The sixth tick is the first
    // that counts, and it brings both the first growth and the first unit of rise.
    for (int tick = 0; tick < 5; tick++)
        texts.RunProcess();
    EXPECT_EQ(jump->m_nScaleX.Raw(), 0);
    EXPECT_EQ(jump->m_vPosition, V(10, 20));
    texts.RunProcess();
    EXPECT_GT(jump->m_nScaleX.Raw(), 0);
    EXPECT_EQ(jump->m_vPosition, V(10, 21));
}

TEST_F(JumpStringFixture, SecondScoreAtTheSameAnchorMovesDownByItsOwnHeight)
{
    CJumpString* first = Show("100", "score", 0, 50, 60);
    CJumpString* second = Show("100", "score", 0, 50, 60);
    // The shift uses the box at normal scale, because at this moment the text itself still has
    // scale 0 and no height to measure.
    const TRect2D_16 box = texts.GetBoundingRectAtNormalScale("100", first->m_pParams);
    EXPECT_EQ(first->m_pParams->anchor, V(50, 60));
    // Down is towards smaller y in the world, hence the subtraction. The position has to follow
    // the moved anchor, or the text would start on top of the first one.
    EXPECT_EQ(second->m_pParams->anchor, V(50, 60) - TVector2D_16(F(0), box.height));
    EXPECT_EQ(second->m_vPosition, second->m_pParams->anchor);
    // A title is never moved.
    CJumpString* title = Show("100", "level", 0, 50, 60);
    EXPECT_EQ(title->m_pParams->anchor, V(50, 60));
}

TEST_F(JumpStringFixture, TaskScaleFollowsTheTextWidthUpToOneAndAHalf)
{
    // The dialog font is 6 pixels a character; the screen 480 wide.
    CJumpString* shortText = Show("Go", "task");
    // Two characters are 12 pixels wide, and 0.9 x 480 / 12 gives 36, far above the limit, so the
    // scale is cut to 1.5, raw 98304.
    EXPECT_EQ(shortText->m_pParams->scale.Raw(), 98304);
    const std::string longText(100, 'k');
    CJumpString* longOne = Show(longText.c_str(), "task");
    // A hundred characters are 600 pixels wide. The text may fill nine tenths of the screen, so
    // the scale is 432 / 600 = 0.72, or 47186 raw after rounding.
    EXPECT_EQ(longOne->m_pParams->scale.Raw(), int(0.9 * 480 / 600 * 65536 + 0.5));
    // Without a font the width is 0 and the size the largest.
    game.hasFonts = false;
    EXPECT_EQ(Show("anything", "task")->m_pParams->scale.Raw(), 98304);
}

TEST_F(JumpStringFixture, TaskTextFliesTenUnitsATickToItsLineAndShowsIt)
{
    CScenarioTaskString* line = game.Window().lines.AddString("Kill 3", false);
    // Variant 1 together with a line selects the flight as the way to leave, kind 3, where the
    // plain task text of the style table has kind 1.
    CJumpString* jump = Show("Kill 3", "task", 1, 240, 180, 0, line);
    EXPECT_EQ(jump->m_pParams->leaveKind, 3);
    // Straight to the flight, at the resting size.
    jump->m_nPhase = JUMP_STRING_LEAVE;
    jump->m_nScaleX = jump->m_nScaleY = jump->m_pParams->scale;
    texts.RunProcess();
    // Centre of the line's text: 6 x 6 pixels wide, 10 high, at scale 0.85.
    const TVector2D_16 centre(line->m_nX + line->m_nScale * F(18), line->m_nY + line->m_nScale * F(5));
    EXPECT_EQ(jump->m_vFlightTarget, centre);
    TVector2D_16 gone = V(240, 180) - jump->m_vPosition;
    EXPECT_NEAR(gone.Length().ToDouble(), 10.0, 0.01);
    int ticks = 1;
    // The line has to stay invisible as long as the text is on its way, otherwise the same words
    // would show twice. It becomes opaque in the tick in which the manager drops the text.
    while (texts.GetNumJumpStrings() > 0 && ticks < 100)
    {
        EXPECT_EQ(line->m_nAlpha.Raw(), 0);
        texts.RunProcess();
        ticks++;
    }
    EXPECT_EQ(line->m_nAlpha, FIXED_FLOAT::FromInt(255));
    EXPECT_LT(ticks, 100);
}

TEST_F(JumpStringFixture, HideOffsetAndScreenTexts)
{
    CJumpString* score = Show("10", "score", 0, 0, 0);
    CJumpString* otherScore = Show("20", "score", 0, 200, 0);
    CJumpString* title = Show("LEVEL 1", "level", 0, 240, 120);
    // The level title counts as aligned to the screen, while scores belong to the world. With a
    // score alone, as at the end of this test, the answer is 0.
    EXPECT_EQ(texts.HaveAbsAlignedJumpStrings(), 1);
    texts.HideJumpStringsOfStyle("score");
    EXPECT_EQ(score->m_nPhase, JUMP_STRING_LEAVE);
    EXPECT_EQ(otherScore->m_nPhase, JUMP_STRING_LEAVE);
    EXPECT_EQ(title->m_nPhase, JUMP_STRING_APPEAR);

    const TVector2D_16 scoreAt = score->m_vPosition, titleAt = title->m_vPosition;
    // A shift of the world moves the current position of world texts, but neither their anchor nor
    // the position of screen texts.
    texts.OffsetPosition(V(-1024, 0));
    EXPECT_EQ(score->m_vPosition, scoreAt + V(-1024, 0));
    EXPECT_EQ(score->m_pParams->anchor, V(0, 0));
    EXPECT_EQ(title->m_vPosition, titleAt);
    // Without the window's task lines nothing moves.
    game.Window().hasLines = false;
    texts.OffsetPosition(V(5, 0));
    EXPECT_EQ(score->m_vPosition, scoreAt + V(-1024, 0));

    texts.RemoveAllJumpStrings();
    Show("10", "score");
    EXPECT_EQ(texts.HaveAbsAlignedJumpStrings(), 0);
}

TEST_F(JumpStringFixture, DrawCentresTheTextAndMapsWorldTextsThroughTheCamera)
{
    CJumpString* title = Show("ab", "level", 0, 240, 120);
    CJumpString* score = Show("1", "score", 0, 10, 20);
    texts.RunProcess();
    game.textDrawer.calls.clear();
    texts.Draw(&game.screen, F(0), F(0));
    ASSERT_EQ(game.textDrawer.calls.size(), 2u);
    // Newest first, so the oldest ends on top.
    const TTextCall& scoreCall = game.textDrawer.calls[0];
    const TTextCall& titleCall = game.textDrawer.calls[1];
    EXPECT_EQ(titleCall.text, "ab");
    // The drawer takes a corner, so half of the scaled text size is subtracted from the centre.
    // Two characters of the gameplay font are 20 wide and 20 high before scaling.
    EXPECT_EQ(titleCall.x, F(240) - title->m_nScaleX * F(20) / 2);
    EXPECT_EQ(titleCall.y, F(120) - title->m_nScaleY * F(20) / 2);
    EXPECT_EQ(titleCall.alpha, 32);
    // World (10, 21) on a camera that puts world (0, 0) at (240, 160).
    EXPECT_EQ(scoreCall.x, F(250) - score->m_nScaleX * F(10) / 2);
    // Screen y grows downwards and world y upwards: the score has risen from 20 to 21, and 160 -
    // 21 gives 139.
    EXPECT_EQ(scoreCall.y, F(139) - score->m_nScaleY * F(20) / 2);
}

TEST_F(JumpStringFixture, RestoredTextsOfEveryStyleGetTheirFontBack)
{
    const char* styles[] = {"score", "combo", "cp",         "stage", "level",
                            "task",  "chain", "upgability", "health"};
    for (const char* style : styles)
        Show(style, style);
    CScenarioTaskString* line = game.Window().lines.AddString("task", false);
    // The list now holds ten texts, nine without a line and this one with a line. The delay of 72
    // must come back unchanged, as no tick runs between showing and saving.
    Show("to the line", "task", 1, 240, 180, 72, line);
    auto linesFile = world_test::WritableFile();
    ASSERT_EQ(game.Window().lines.Serialize(linesFile.get(), true), 1);
    auto file = world_test::WritableFile();
    ASSERT_EQ(texts.Serialize(file.get(), true), 1);
    const std::vector<uint8_t> bytes = world_test::WrittenBytes(*file);

    // Only the texts are removed. The line stays in the window, so the restored text can be
    // compared with the same line pointer as before.
    texts.RemoveAllJumpStrings();
    auto in = world_test::ReadableFile(bytes);
    ASSERT_EQ(texts.Serialize(in.get(), false), 1);
    ASSERT_EQ(texts.GetNumJumpStrings(), 10);
    for (int i = 0; i < 9; i++)
    {
        const CJumpString* jump = texts.GetJumpStringAt(i);
        EXPECT_EQ(jump->m_pParams->font,
                  std::string(styles[i]) == "task" ? &game.dialogFont : &game.gameplayFont)
            << styles[i];
        EXPECT_EQ(jump->m_pTaskString, nullptr);
    }
    const CJumpString* flight = texts.GetJumpStringAt(9);
    EXPECT_EQ(flight->m_pTaskString, line);
    EXPECT_EQ(flight->m_nStartDelay, 72);
    EXPECT_EQ(flight->m_vFlightTarget, V(-1100, -1100));

    // A cut record fails; so does a count the bytes cannot hold.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 200);
    auto cutIn = world_test::ReadableFile(cut);
    EXPECT_EQ(texts.Serialize(cutIn.get(), false), 0);
    std::vector<uint8_t> huge = bytes;
    // With a little-endian count in the first four bytes, 0x7f in the top one asks for about two
    // thousand million texts. The load must refuse this and leave the list as it is.
    huge[3] = 0x7f;
    auto hugeIn = world_test::ReadableFile(huge);
    // Counted here and not earlier, because the failed load of the cut record makes no promise
    // about what is left in the list.
    const int before = texts.GetNumJumpStrings();
    EXPECT_EQ(texts.Serialize(hugeIn.get(), false), 0);
    EXPECT_EQ(texts.GetNumJumpStrings(), before);
}

} // namespace
