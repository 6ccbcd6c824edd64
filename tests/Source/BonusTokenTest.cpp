// Bonus tokens: their life, the unseen wait and the rise, the end-of-life
// blinking, being taken, a token placed without its appear animation, and
// the save record.
#include "BonusToken.h"

#include "CombatTestGame.h"
#include "LogCapture.h"
#include "ObjectCreator.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace
{

// Supplies the token sprites: kinds 1 to 4 map to entries 0 to 3, and another kind gives null. The
// array is public so that a test can empty one entry.
class CBonusWindow : public CCombatWindow
{
public:
    CSpriteSet* GetBonusSprites(int kind) const override
    {
        return kind >= 1 && kind <= 4 ? sets[kind - 1] : nullptr;
    }
    CSpriteSet* sets[4] = {nullptr, nullptr, nullptr, nullptr};
};

class CBonusTestGame : public CCombatTestGame
{
public:
    CBonusTestGame()
    {
        const char* names[] = {"bonus_nitro", "bonus_skull", "bonus_medical", "bonus_lightning"};
        for (int i = 0; i < 4; i++)
            bonusWindow.sets[i] = AddLoadedSet(names[i], 3, 16, 16);
    }
    // Tokens reach their sprites through this window; clearing hasWindow leaves the game with
    // none.
    IPlayWindow* GetPlayWindow() override { return hasWindow ? &bonusWindow : nullptr; }

    CBonusWindow bonusWindow;
};

class BonusTokenTest : public ::testing::Test
{
protected:
    // A token of the kind whose life draw reads r, placed at p.
    std::unique_ptr<CBonusToken> Make(int kind, TVector2D_16 p, int r = 50)
    {
        // The token's life comes from entry 0. Rewinding the index first means that the next draw,
        // the one PlayAppearAnimation makes for the resting height, reads entry 1.
        g_GameRandomTableIndex = 0;
        g_GameRandomTable[0] = r;
        std::unique_ptr<CBonusToken> token(dynamic_cast<CBonusToken*>(creator.CreateBonusToken(kind)));
        // EXPECT only records the failure, so the null is also handed back for the caller to deal
        // with.
        EXPECT_NE(token, nullptr);
        if (!token)
            return token;
        EXPECT_EQ(token->Init(), 1);
        token->position = p;
        return token;
    }
    static void Run(CBonusToken& token, int ticks)
    {
        for (int i = 0; i < ticks; i++)
            token.RunProcess();
    }

    CBonusTestGame game;
    // Declared after the game because it is built from the game's address.
    CObjectCreator creator{&game};
};

TEST_F(BonusTokenTest, KindsSizesAndLifeFromTheDraw)
{
    struct Case
    {
        int kind;
        int draw;
        int radius;
        int lifeTicks;
    };
    // Life is 495 ticks plus up to 330 more, by the draw modulo 101: 50 gives 495 + 165 = 660, 100
    // gives 825, 101 wraps to 0 and gives 495, and 201 wraps to 100 and gives 825.
    const Case cases[] = {
        {1, 0, 13, 495}, {2, 100, 8, 825}, {3, 50, 8, 660}, {4, 201, 8, 825}, {2, 101, 8, 495},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<CBonusToken> token = Make(c.kind, V(0, 0), c.draw);
        ASSERT_NE(token, nullptr);
        EXPECT_EQ(token->type, OBJECT_TYPE_BONUS_TOKEN);
        EXPECT_EQ(token->variant, c.kind);
        EXPECT_EQ(token->GetWormBonus(), c.kind - 1);
        EXPECT_EQ(token->lifeTicks, c.lifeTicks);
        EXPECT_EQ(token->GetShapeBounds().width, F(2 * c.radius));
        // 52429 / 65536 is 0.8. The bounds above use the full radius and are not reduced by this
        // scale.
        EXPECT_EQ(token->scale.Raw(), 52429);
        EXPECT_EQ(token->drawingLevel, 201);
        // Making a token uses exactly one random number; tests that place the second draw in entry
        // 1 depend on that.
        EXPECT_EQ(g_GameRandomTableIndex, 1);
    }
    for (int kind : {0, 5, -1})
        EXPECT_EQ(creator.CreateBonusToken(kind), nullptr) << kind;
}

// The wait, its length, what the rise aims at and how long it takes.
TEST_F(BonusTokenTest, WaitsUnseenThenRisesToItsRestingHeight)
{
    struct Case
    {
        const char* name;
        double y;
        double earth;
        int draw;
        int waitTicks;
        double targetY;
    };
    // Over deep earth the target is 10 + 70 x draw / 100, so 50 gives 45, and starting at -10
    // instead of 0 makes no difference. Over shallow earth of depth 10 the range shrinks to 5 to
    // 15. The token below the surface band waits 13 ticks, not 39, and rises from -25 to -10.
    const Case cases[] = {
        {"surface, deep earth, lowest", 0, 30, 0, 39, 10},
        {"surface, deep earth, highest", 0, 30, 100, 39, 80},
        {"surface, deep earth, middle", -10, 30, 50, 39, 45},
        {"surface, shallow earth", 0, 10, 100, 39, 15},
        {"surface, shallow earth, lowest", 0, 10, 0, 39, 5},
        {"below the surface band", -25, 30, 100, 13, -10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        game.combatWorld.earthDepth = F(c.earth);
        std::unique_ptr<CBonusToken> token = Make(2, V(100, c.y));
        // Has to be set before PlayAppearAnimation, which reads it at once.
        g_GameRandomTable[1] = c.draw;
        token->PlayAppearAnimation();
        // Taken before the wait so that the later checks can tell waiting, which costs no life,
        // from rising, which costs one tick of life per tick.
        const int life = token->lifeTicks;
        EXPECT_EQ(token->waitTicks, c.waitTicks);
        EXPECT_EQ(token->riseTarget, V(100, c.targetY));
        // Unseen and out of reach for the whole wait; its life waits too.
        for (int i = 0; i < c.waitTicks; i++)
        {
            EXPECT_FALSE(token->CanBeTaken());
            EXPECT_EQ(token->opacity, F(0));
            EXPECT_EQ(token->position, V(100, c.y));
            token->RunProcess();
        }
        EXPECT_TRUE(token->CanBeTaken());
        EXPECT_EQ(token->lifeTicks, life);
        // The rise: 33 ticks short of the target, there on the 34th.
        Run(*token, 33);
        EXPECT_LT(token->riseProgress, F(1));
        EXPECT_LT(token->opacity, F(255));
        EXPECT_GT(token->opacity, F(250));
        token->RunProcess();
        EXPECT_EQ(token->riseProgress, F(1));
        EXPECT_EQ(token->position, V(100, c.targetY));
        EXPECT_EQ(token->opacity, F(255));
        // The rise took 34 ticks and each counted against the life.
        EXPECT_EQ(token->lifeTicks, life - 34);
    }
}

TEST_F(BonusTokenTest, BlinksFasterForItsLastFiveSecondsThenVanishes)
{
    std::unique_ptr<CBonusToken> token = Make(3, V(0, 40), 0);
    token->PlayAppearAnimation();
    // 39 ticks of wait, then the 34 of the rise. Only the second part is taken off the 495.
    Run(*token, 39 + 34);
    ASSERT_EQ(token->lifeTicks, 495 - 34);
    // Leaves 166 ticks, one more than the 5 x 33 = 165 at which blinking starts.
    Run(*token, 495 - 34 - 166);
    EXPECT_FALSE(token->blinking);
    token->RunProcess();
    EXPECT_TRUE(token->blinking);
    EXPECT_EQ(token->lifeTicks, 165);
    EXPECT_EQ(token->opacity, F(255));
    // Blinking begins by fading: the opacity is still full on this tick, and the step is already
    // negative.
    EXPECT_EQ(token->blinkStep, F(-1));
    int smallest = 255, largest = 0;
    FIXED_FLOAT_16 previous = token->opacity;
    // Stops one tick before the end, because the last tick sets the opacity to 0 and removes the
    // token, which is checked separately.
    while (token->lifeTicks > 1)
    {
        token->RunProcess();
        ASSERT_GE(token->opacity, F(0));
        ASSERT_LE(token->opacity, F(255));
        const int step = std::abs(token->blinkStep.ToInt());
        smallest = std::min(smallest, step);
        largest = std::max(largest, step);
        // The opacity has to change on each tick, also where it turns round at 0 or 255.
        ASSERT_NE(token->opacity, previous);
        previous = token->opacity;
    }
    // The step grows from 2 to 15 as the life runs out, which is what makes the blinking faster.
    EXPECT_EQ(smallest, 2);
    EXPECT_EQ(largest, 15);
    EXPECT_FALSE(token->removed);
    token->RunProcess();
    EXPECT_TRUE(token->removed);
    EXPECT_EQ(token->opacity, F(0));
    EXPECT_FALSE(token->blinking);
}

TEST_F(BonusTokenTest, TakenItBurstsSpinsAndLeavesAfterSixtyTicks)
{
    for (bool gles2 : {true, false})
    {
        SCOPED_TRACE(gles2);
        game.gles2 = gles2;
        // The game is shared by both passes, so the first pass's burst must go before the count is
        // checked.
        game.bursts.clear();
        std::unique_ptr<CBonusToken> token = Make(1, V(30, -30), 0);
        token->PlayAppearAnimation();
        // At -30 the wait is 13 ticks. The next 334 use up life and leave 495 - 334 = 161, just
        // inside the blinking phase.
        Run(*token, 13 + 34 + 300);
        ASSERT_TRUE(token->blinking);
        token->PlayTakenAnimation();
        // A second take must change nothing: one burst is expected, not two.
        token->PlayTakenAnimation();
        ASSERT_EQ(game.bursts.size(), 1u);
        EXPECT_EQ(game.bursts[0].effect, GAME_EFFECT_CATCH_STAR);
        EXPECT_EQ(game.bursts[0].count, gles2 ? 30 : 15);
        EXPECT_EQ(game.bursts[0].point, token->position);
        EXPECT_FALSE(token->CanBeTaken());
        const TVector2D_16 start = token->position;
        const FIXED_FLOAT_16 startAngle = token->angle;
        Run(*token, 60);
        EXPECT_FALSE(token->removed);
        // Taking it stops the blinking for good.
        EXPECT_FALSE(token->blinking);
        EXPECT_EQ(token->position, start + V(0, 300));
        // Per tick the flight climbs 5, turns 10 degrees and fades by 4: 60 ticks give 300, 600
        // and 255 - 240 = 15. The fade starts from full opacity although the token was blinking
        // when taken.
        EXPECT_EQ(token->opacity, F(15));
        // 600 degrees of spin, wrapped below a full turn.
        EXPECT_EQ(token->angle, startAngle + F(600 - 360));
        // The 61st tick ends the flight. The 161 ticks of life left are plenty, so it is the
        // flight and not old age that removes the token.
        token->RunProcess();
        EXPECT_TRUE(token->removed);
    }

    // Its life still counts during the flight.
    std::unique_ptr<CBonusToken> late = Make(1, V(0, 40), 0);
    // With less life than the flight needs, the life runs out first and the token goes on its
    // fifth tick.
    late->lifeTicks = 5;
    late->PlayTakenAnimation();
    Run(*late, 4);
    EXPECT_FALSE(late->removed);
    late->RunProcess();
    EXPECT_TRUE(late->removed);
    EXPECT_EQ(late->takenTicks, 5);
}

// A level-placed token without an appear animation must stay where the
// level put it and be seen.
TEST_F(BonusTokenTest, PlacedWithoutAppearAnimationItStaysVisibleWhereItWasPut)
{
    struct Case
    {
        const char* appear;
        bool rises;
    };
    // A missing key and "false" mean the same; only "true" starts the wait and the rise.
    const Case cases[] = {{nullptr, false}, {"false", false}, {"true", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.appear ? c.appear : "no key");
        CGameDataStorage::TLevelObjectData data;
        data.type = "bonus_medical";
        CGameDataStorage::TStringRecord* position = new CGameDataStorage::TStringRecord();
        position->m_strName = "position";
        position->m_strValue = "120, 40";
        data.properties.Add(position);
        if (c.appear)
        {
            CGameDataStorage::TStringRecord* appear = new CGameDataStorage::TStringRecord();
            appear->m_strName = "appear_animation";
            appear->m_strValue = c.appear;
            data.properties.Add(appear);
        }
        game.combatWorld.earthDepth = F(30);
        std::unique_ptr<CBonusToken> token(dynamic_cast<CBonusToken*>(creator.CreateObjectFromData(&data)));
        ASSERT_NE(token, nullptr);
        ASSERT_EQ(token->Init(), 1);
        // After Init a token with an appear animation is already waiting, with no further call.
        EXPECT_EQ(token->waiting, c.rises);
        // Ten ticks are well within the 39 of the wait, so a rising token must still be unseen.
        Run(*token, 10);
        if (c.rises)
        {
            EXPECT_EQ(token->opacity, F(0));
            continue;
        }
        EXPECT_EQ(token->position, V(120, 40));
        EXPECT_EQ(token->opacity, F(255));
        EXPECT_TRUE(token->CanBeTaken());
        game.drawer.Clear();
        token->Draw(&game.screen);
        ASSERT_FALSE(game.drawer.calls.empty());
        EXPECT_EQ(game.drawer.calls[0].operation, CRecordingObjectDrawer::Op_RotatedBitmapTransparent);
        EXPECT_EQ(game.drawer.calls[0].alpha, 0);
        // "bonus_medical" is kind 3, so its frames are in entry 2.
        EXPECT_EQ(game.drawer.calls[0].source, game.bonusWindow.sets[2]->frames[0]);
        EXPECT_EQ(game.drawer.calls[0].x, FIXED_FLOAT::FromInt(240 + 120));
        EXPECT_EQ(game.drawer.calls[0].y, FIXED_FLOAT::FromInt(160 - 40));
    }
}

TEST_F(BonusTokenTest, DrawsTheWindowsSetWithAGlowAndNothingUnseen)
{
    std::unique_ptr<CBonusToken> token = Make(4, V(0, 40));
    // Unseen while it waits.
    token->PlayAppearAnimation();
    game.drawer.Clear();
    token->Draw(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());

    // Puts the token by hand into the state after its rise, so the drawing can be checked without
    // running the animation.
    token->waiting = false;
    token->riseProgress = F(1);
    token->opacity = F(255);
    // Raw 65280 is 255 in 24.8 fixed point, the full glow.
    token->glow = FIXED_FLOAT::FromRaw(65280);
    token->angle = F(-5);
    token->Draw(&game.screen);
    ASSERT_EQ(game.drawer.calls.size(), 2u);
    EXPECT_EQ(game.drawer.calls[0].source, game.bonusWindow.sets[3]->frames[0]);
    // A negative angle is brought into one turn before drawing: -5 becomes 355.
    EXPECT_EQ(game.drawer.calls[0].angle, FIXED_FLOAT::FromInt(355));
    EXPECT_EQ(game.drawer.calls[0].scale.Raw(), 52429);
    EXPECT_EQ(game.drawer.calls[1].operation, CRecordingObjectDrawer::Op_RotatedBitmapAdditive);
    EXPECT_EQ(game.drawer.calls[1].b, 192);
    // Opacity and glow are multiplied and scaled back to 0-255, giving 254, and 255 is then taken
    // off to fit the drawer's strength scale: -1, nearly full.
    EXPECT_EQ(game.drawer.calls[1].alpha, int((int64_t(65280) * 65280) >> 24) - 255);

    // The frames advance about a tenth a draw and wrap: the 16th draw shows
    // the second frame, the 31st the first again.
    for (int i = 0; i < 15; i++)
        token->Draw(&game.screen);
    // One draw came before the loop, so this is the 16th, at about frame 1.5. The 30th is at about
    // 2.9 and still shows the last frame; the 31st reaches 3 and wraps. The last recorded call is
    // the glow, which uses the same frame as the sprite under it.
    EXPECT_EQ(game.drawer.calls.back().source, game.bonusWindow.sets[3]->frames[1]);
    for (int i = 0; i < 14; i++)
        token->Draw(&game.screen);
    EXPECT_EQ(game.drawer.calls.back().source, game.bonusWindow.sets[3]->frames[2]);
    token->Draw(&game.screen);
    EXPECT_EQ(game.drawer.calls.back().source, game.bonusWindow.sets[3]->frames[0]);

    // No set in the window: nothing drawn.
    game.bonusWindow.sets[3] = nullptr;
    game.drawer.Clear();
    token->Draw(&game.screen);
    EXPECT_TRUE(game.drawer.calls.empty());
}

TEST_F(BonusTokenTest, MovingTheLevelMovesTheRisePath)
{
    game.combatWorld.earthDepth = F(30);
    std::unique_ptr<CBonusToken> token = Make(2, V(10, 0));
    g_GameRandomTable[1] = 100;
    token->PlayAppearAnimation();
    // The token is 10 ticks into its rise when the level moves.
    Run(*token, 39 + 10);
    token->OffsetPosition(V(-500, 0));
    EXPECT_EQ(token->riseStart, V(-490, 0));
    // Both ends of the path must shift along with the token; its height goal, 10 + 70 = 80, stays
    // as it was.
    EXPECT_EQ(token->riseTarget, V(-490, 80));
    // 10 + 24 makes the usual 34 ticks, so the move neither restarts nor shortens the rise.
    Run(*token, 24);
    EXPECT_EQ(token->position, V(-490, 80));
}

TEST_F(BonusTokenTest, ARisingTokenComesBackFromASaveAndCarriesOnAlike)
{
    game.combatWorld.earthDepth = F(30);
    // A draw of 30 gives a life of 495 + 99 = 594 ticks.
    std::unique_ptr<CBonusToken> token = Make(1, V(10, 0), 30);
    g_GameRandomTable[1] = 60;
    token->PlayAppearAnimation();
    // Saved 12 ticks into the rise, so the progress and both ends of the path have to be in the
    // record for the copy to carry on.
    Run(*token, 39 + 12);
    std::unique_ptr<CMemoryFile> out = WritableFile();
    ASSERT_EQ(token->Serialize(out.get(), true), 1);
    const std::vector<uint8_t> bytes = WrittenBytes(*out);

    std::unique_ptr<CBonusToken> copy(dynamic_cast<CBonusToken*>(creator.CreateBonusToken(1)));
    std::unique_ptr<CMemoryFile> in = ReadableFile(bytes);
    ASSERT_EQ(copy->Serialize(in.get(), false), 1);
    // Reading must use up the whole record; stopping early or late would shift whatever is read
    // after it.
    EXPECT_EQ(in->GetCurPos(), int(bytes.size()));
    // 582 ticks of life remain, so 600 steps take both tokens through the rest of the rise, the
    // blinking and the removal.
    for (int i = 0; i < 600; i++)
    {
        token->RunProcess();
        copy->RunProcess();
        ASSERT_EQ(copy->position, token->position) << i;
        ASSERT_EQ(copy->opacity, token->opacity) << i;
        ASSERT_EQ(copy->angle, token->angle) << i;
        ASSERT_EQ(copy->glow, token->glow) << i;
        ASSERT_EQ(copy->removed, token->removed) << i;
    }
    EXPECT_TRUE(copy->removed);

    // Set up before the short read so that its message is caught.
    ScopedLogCapture log;
    std::unique_ptr<CBonusToken> cut(dynamic_cast<CBonusToken*>(creator.CreateBonusToken(1)));
    std::unique_ptr<CMemoryFile> shortFile =
        ReadableFile(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    // One missing byte is enough for the record to be refused.
    EXPECT_EQ(cut->Serialize(shortFile.get(), false), 0);
    EXPECT_NE(log.All().find("record cut short"), std::string::npos);
}

} // namespace
