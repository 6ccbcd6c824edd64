/*
 * Drives the column of scenario task lines a tick at a time and checks layout, fading, sliding,
 * blinking, drawing and saving. The fixture borrows the line manager owned by the test game's
 * window, so the lines and the recorded text calls belong to one game. RunProcess moves the state
 * on by a tick, while Draw only adds calls to the text drawer's list, which a test clears before
 * it looks. The saving tests write the column to memory and read it into a second manager built on
 * the same game.
 */
#include "GameplayTaskStrings.h"

#include "ScenarioTestGame.h"

#include <gtest/gtest.h>

using namespace scenario_test;

namespace
{

struct TaskLinesFixture : ::testing::Test
{
    // The game has to stay above the reference: members are initialised in the order they are
    // declared, and lines is bound to a part of game's window.
    CScenarioTestGame game;
    CScenarioTaskStringManager& lines = game.Window().lines;

    // 0.95 x 0.85 x the dialog font's 10-pixel lines.
    FIXED_FLOAT_16 Spacing() const
    {
        // The product is worked out in fixed point, from the raw values 62259 and 55706 over
        // 65536, so that the tests can compare positions exactly. It comes to a little under 8.08
        // pixels.
        return FIXED_FLOAT_16::FromRaw(62259) * FIXED_FLOAT_16::FromRaw(55706) * 10;
    }
    // The colour drawn this frame, or "" when the line is not drawn.
    std::string DrawnColour()
    {
        // The drawer keeps the calls of earlier frames, so the list is emptied first; an empty
        // list after Draw then means that nothing was drawn in this frame.
        game.textDrawer.calls.clear();
        lines.Draw();
        if (game.textDrawer.calls.empty())
            return "";
        const TTextCall& call = game.textDrawer.calls.back();
        return std::to_string(call.r) + "," + std::to_string(call.g) + "," + std::to_string(call.b);
    }
};

TEST_F(TaskLinesFixture, InitLaysTheColumnOutFromTheDialogFont)
{
    EXPECT_EQ(lines.m_nOriginX, F(7));
    EXPECT_EQ(lines.m_nOriginY, F(24));
    EXPECT_EQ(lines.m_nTextScale.Raw(), 55706);
    EXPECT_EQ(lines.m_nSpacing, Spacing());
    CScenarioTaskString* a = lines.AddString("first", false);
    CScenarioTaskString* b = lines.AddString("second", true);
    EXPECT_EQ(a->m_nY, F(24));
    EXPECT_EQ(b->m_nY, F(24) + Spacing());
    EXPECT_EQ(b->m_nTargetY, b->m_nY);
    EXPECT_EQ(a->m_nX, F(7));
    EXPECT_EQ(a->m_nAlpha.Raw(), 0);
    EXPECT_TRUE(b->m_bFadingIn);
}

TEST_F(TaskLinesFixture, RemovedTopLineFadesForSixteenTicksThenTheOthersSlideUp)
{
    CScenarioTaskString* line[3];
    for (int i = 0; i < 3; i++)
    {
        line[i] = lines.AddString("task", false);
        line[i]->Show();
    }
    // Remove only starts the line's fade. The line still counts for 15 ticks and leaves on the
    // 16th, and that same tick gives the remaining lines their new targets.
    line[0]->Remove();
    for (int tick = 1; tick <= 15; tick++)
    {
        lines.RunProcess();
        ASSERT_EQ(lines.GetNumStrings(), 3) << "tick " << tick;
    }
    lines.RunProcess();
    ASSERT_EQ(lines.GetNumStrings(), 2);
    EXPECT_EQ(lines.GetStringAt(0), line[1]);
    EXPECT_EQ(line[1]->m_nTargetY, F(24));
    EXPECT_EQ(line[2]->m_nTargetY, F(24) + Spacing());
    // One unit a tick, stopping exactly on the target.
    const FIXED_FLOAT_16 start = line[1]->m_nY;
    lines.RunProcess();
    EXPECT_EQ(line[1]->m_nY, start - F(1));
    // The way up is one spacing, about 8.07 pixels, so these ten ticks are more than enough. The
    // exact match below shows that the last step, a fraction of a pixel, is cut short at the
    // target.
    for (int tick = 0; tick < 10; tick++)
        lines.RunProcess();
    EXPECT_EQ(line[1]->m_nY, F(24));
    EXPECT_EQ(line[2]->m_nY, F(24) + Spacing());
    EXPECT_TRUE(lines.AreAllStringsFullyShown());
}

TEST_F(TaskLinesFixture, LineWithoutFadeInStaysHiddenUntilShownAndFadeInTakesSixteenTicks)
{
    CScenarioTaskString* hidden = lines.AddString("hidden", false);
    for (int tick = 0; tick < 20; tick++)
        lines.RunProcess();
    EXPECT_EQ(DrawnColour(), "");
    hidden->Show();
    EXPECT_EQ(DrawnColour(), "255,255,255");
    lines.RemoveAllStrings();

    CScenarioTaskString* fading = lines.AddString("fading", true);
    for (int tick = 1; tick <= 15; tick++)
    {
        lines.RunProcess();
        EXPECT_EQ(fading->m_nAlpha, FIXED_FLOAT::FromInt(16 * tick));
    }
    // Fifteen ticks of 16 give 240; the sixteenth would give 256 and is held at 255, which also
    // ends the fade.
    lines.RunProcess();
    EXPECT_EQ(fading->m_nAlpha, FIXED_FLOAT::FromInt(255));
    EXPECT_FALSE(fading->m_bFadingIn);
    EXPECT_TRUE(fading->IsFullyShown());
}

TEST_F(TaskLinesFixture, BlinkShowsEightEightEightEightSevenFramesThenTheOwnColour)
{
    CScenarioTaskString* line = lines.AddString("task", false);
    line->Show();
    line->SetColor(10, 20, 30);
    line->Blink();
    std::string pattern;
    for (int frame = 0; frame < 41; frame++)
    {
        lines.RunProcess();
        const std::string colour = DrawnColour();
        // One letter a frame: o for the blink colour, a dot for a line not drawn, c for the line's
        // own colour. The question mark makes an unexpected colour visible in the failed
        // comparison.
        pattern += colour == "255,80,0" ? 'o' : colour.empty() ? '.' : colour == "10,20,30" ? 'c' : '?';
    }
    // The lengths 8, 8, 8, 8 and 7 add up to 39 frames, so the line has its own colour back on the
    // 40th and keeps it on the 41st.
    EXPECT_EQ(pattern, "oooooooo........oooooooo........oooooooc"
                       "c");
}

TEST_F(TaskLinesFixture, ScaleOneDrawsAtWholePixelsOtherScalesThroughTheScaledDraw)
{
    CScenarioTaskString* line = lines.AddString("task", false);
    line->Show();
    // The raw 40000 adds about 0.61 of a pixel. The scaled draw must pass the fraction on, while
    // the plain draw at scale one must drop it and give 7, not round up to 8.
    line->m_nX = FIXED_FLOAT_16::FromRaw(F(7).Raw() + 40000);
    game.textDrawer.calls.clear();
    lines.Draw();
    ASSERT_EQ(game.textDrawer.calls.size(), 1u);
    EXPECT_TRUE(game.textDrawer.calls[0].scaled);
    EXPECT_EQ(game.textDrawer.calls[0].scaleX.Raw(), 55706);
    EXPECT_EQ(game.textDrawer.calls[0].x, line->m_nX);
    EXPECT_EQ(game.textDrawer.calls[0].font, &game.dialogFont);
    EXPECT_EQ(game.textDrawer.calls[0].alpha, 255);

    line->m_nScale = F(1);
    game.textDrawer.calls.clear();
    lines.Draw();
    ASSERT_EQ(game.textDrawer.calls.size(), 1u);
    EXPECT_FALSE(game.textDrawer.calls[0].scaled);
    EXPECT_EQ(game.textDrawer.calls[0].x, F(7));
}

TEST_F(TaskLinesFixture, RestoredLinesAreFoundByTheIdsTheyWereSavedWith)
{
    lines.AddString("one", false)->Show();
    CScenarioTaskString* two = lines.AddString("two", true);
    two->Blink();
    two->SetColor(1, 2, 3);
    lines.AddString("three", false)->Remove();
    // The three lines are saved in different states: shown, blinking with a colour of its own
    // while fading in, and fading out. Writing the column also leaves in each original the
    // m_nSavedId that the lookups below use.
    auto file = world_test::WritableFile();
    ASSERT_EQ(lines.Serialize(file.get(), true), 1);
    const std::vector<uint8_t> bytes = world_test::WrittenBytes(*file);

    CScenarioTaskStringManager restored(&game, nullptr);
    auto in = world_test::ReadableFile(bytes);
    ASSERT_EQ(restored.Serialize(in.get(), false), 1);
    ASSERT_EQ(restored.GetNumStrings(), 3);
    for (int i = 0; i < 3; i++)
    {
        CScenarioTaskString* original = lines.GetStringAt(i);
        CScenarioTaskString* found = restored.FindStringWithPointerId(original->m_nSavedId);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, restored.GetStringAt(i));
        EXPECT_EQ(Text(found->m_strText), Text(original->m_strText));
        EXPECT_EQ(found->m_nY, original->m_nY);
        EXPECT_EQ(found->m_nAlpha, original->m_nAlpha);
        EXPECT_EQ(found->m_bFadingIn, original->m_bFadingIn);
        EXPECT_EQ(found->m_bFadingOut, original->m_bFadingOut);
        EXPECT_EQ(found->m_nBlink, original->m_nBlink);
        EXPECT_EQ(found->m_nBlue, original->m_nBlue);
    }
    EXPECT_EQ(restored.m_nSpacing, lines.m_nSpacing);
    // Id 0 stands for no line, so it must find nothing, just like an id that was never handed out.
    EXPECT_EQ(restored.FindStringWithPointerId(0), nullptr);
    EXPECT_EQ(restored.FindStringWithPointerId(99), nullptr);
}

TEST_F(TaskLinesFixture, DamagedRecordFailsWithoutMakingMoreLinesThanItHolds)
{
    lines.AddString("one", false);
    auto file = world_test::WritableFile();
    ASSERT_EQ(lines.Serialize(file.get(), true), 1);
    std::vector<uint8_t> bytes = world_test::WrittenBytes(*file);

    struct Case
    {
        const char* label;
        int count;
        size_t keep;
    };
    const Case cases[] = {
        {"huge count", 0x7fffffff, bytes.size()},
        {"negative count", -1, bytes.size()},
        {"cut inside the line", 1, 12},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + long(c.keep));
        // The record opens with the line count, lowest byte first, and these four bytes are
        // overwritten. The last case keeps a true count of 1 but ends the data after 12 bytes,
        // within the line itself.
        for (int b = 0; b < 4; b++)
            damaged[size_t(b)] = uint8_t(uint32_t(c.count) >> (8 * b));
        CScenarioTaskStringManager restored(&game, nullptr);
        auto in = world_test::ReadableFile(damaged);
        EXPECT_EQ(restored.Serialize(in.get(), false), 0) << c.label;
        // A count of 0x7fffffff must not be believed before the data bears it out: reading may
        // have made the one line that is there, but no more.
        EXPECT_LE(restored.GetNumStrings(), 1) << c.label;
    }
}

} // namespace
