// The worm over the demo layout: its sprite sets and controls from the
// built pack, and a 600-tick run steered by a scripted finger on the pad,
// logged tick by tick against a golden log. The level world is played here
// by hand: medium changes when the head enters another scenery object,
// then the movement is committed and the tunnel advanced.
#include "DemoLayoutGame.h"
#include "InputController.h"
#include "SpriteSet.h"
#include "Worm.h"
#include "WormPath.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace world_test;

namespace
{

const char* const GOLDEN_LOG = "/tests/Source/golden/worm_demo_run.txt";

class WormDemoRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(game.opened);
        ASSERT_EQ(AddSpriteSetsFromFile(
                      &game, CommonString((DemoLayoutGame::Module() + "ui\\sprites_gameplay.txt").c_str())),
                  1);
        for (const char* name : {"WormHead", "WormBody", "WormTail", "WormPath"})
        {
            CSpriteSet* set = game.sprites.GetSpriteSetNamed(name);
            ASSERT_NE(set, nullptr) << name;
            ASSERT_EQ(set->AddReference(), 1) << name;
        }
        CWinDibBitmap* screen = new CWinDibBitmap(&game);
        screen->Create(480, 320);
        game.m_pScreenBitmap = screen;
    }

    DemoLayoutGame game;
};

TEST_F(WormDemoRunTest, PackHoldsTheWormsSetsAndTheControls)
{
    const CSpriteSet* head = game.sprites.GetSpriteSetNamed("WormHead");
    ASSERT_EQ(head->frameCount, 4);
    EXPECT_EQ(BitmapWidth(head->frames[3]), 104);
    EXPECT_EQ(BitmapHeight(head->frames[3]), 120);
    const CSpriteSet* body = game.sprites.GetSpriteSetNamed("WormBody");
    ASSERT_EQ(body->frameCount, 3);
    EXPECT_EQ(BitmapWidth(body->frames[0]), 40);
    EXPECT_EQ(game.sprites.GetSpriteSetNamed("WormTail")->frameCount, 1);
    // A single power-of-two tile, so the tunnel can repeat it.
    const CSpriteSet* tunnel = game.sprites.GetSpriteSetNamed("WormPath");
    ASSERT_EQ(tunnel->frameCount, 1);
    EXPECT_EQ(BitmapWidth(tunnel->frames[0]), 64);
    EXPECT_EQ(BitmapHeight(tunnel->frames[0]), 64);

    CPointerInputController pad(&game);
    ASSERT_TRUE(pad.PostConstruct());
    EXPECT_EQ(BitmapWidth(pad.padImage), 140);
    EXPECT_EQ(pad.padImageScale, FIXED_FLOAT_16::FromInt(1));
    CScaleInputController slider(&game);
    ASSERT_TRUE(slider.PostConstruct());
    EXPECT_EQ(BitmapHeight(slider.trackImage), 100);
}

// The finger on the pad: from this tick on, held at (dx, dy) from the pad
// centre, or lifted.
struct TFingerStep
{
    int tick;
    bool down;
    int dx, dy;
};

const TFingerStep FINGER[] = {
    {10, true, 30, -30},                       // full thrust up and to the right, out of the ground
    {120, true, 40, 0},                        // to the right, back down into the rock
    {180, true, 0, 40},                        // down into the earth
    {240, true, -40, 0},                       // turn round
    {320, true, -30, -30},                     // up and out to the left
    {400, true, 0, 40},                        // dive
    {460, true, 40, 0},    {520, false, 0, 0}, // let go: slowing to a stop
    {560, true, 40, -20},
};

// The scenery object the head is in: the rock before the earth it lies in,
// then the earth, then the sky.
CBackgroundObject* MediumAt(const std::vector<std::unique_ptr<CBackgroundObject>>& objects,
                            const TVector2D_16& p)
{
    for (int variant : {BACKGROUND_ROCK, BACKGROUND_EARTH, BACKGROUND_SKY})
        for (const auto& object : objects)
            if (object->variant == variant && object->IsPointInObject(p))
                return object.get();
    return nullptr;
}

std::string RunDemo(DemoLayoutGame& game)
{
    std::vector<std::unique_ptr<CBackgroundObject>> scenery = ReadDemoLayout(game);
    if (scenery.size() != 3)
        return "no layout";
    CWorm worm(&game);
    CWormPath tunnel(&game);
    tunnel.LoadSprites();
    worm.path = &tunnel;
    game.world.movementController = &worm;
    CPointerInputController pad(&game);

    // The level's worm: (0, -50) heading right, 10 segments.
    TVector2D_16 start = V(0, -50), heading = V(1, 0);
    if (!worm.InitInPosition(start, heading, 10))
        return "no placement";
    worm.comboFloorY = game.world.surfaceY.ToInt();
    worm.ChangeMoveThroughObject(MediumAt(scenery, worm.position));
    worm.SetBurrowAcceleration(FIXED_FLOAT_16());
    tunnel.AdvancePath();

    std::ostringstream log;
    size_t step = 0;
    bool down = false;
    for (int tick = 0; tick < 600; tick++)
    {
        if (step < sizeof(FINGER) / sizeof(FINGER[0]) && FINGER[step].tick == tick)
        {
            const TFingerStep& f = FINGER[step++];
            const int x = pad.padCentreX.ToInt() + f.dx, y = pad.padCentreY.ToInt() + f.dy;
            if (f.down)
                pad.NotifyMultiTouchPointerEvent(x, y, 0, down ? 3 : 1);
            else
                pad.NotifyMultiTouchPointerEvent(x, y, 0, 2);
            down = f.down;
        }
        worm.RunProcess();
        CBackgroundObject* medium = MediumAt(scenery, worm.position);
        if (medium && medium != worm.moveThroughObject)
            worm.ChangeMoveThroughObject(medium);
        worm.CommitMovement(false);
        tunnel.AdvancePath();
        log << tick << ' ' << worm.position.x.Raw() << ' ' << worm.position.y.Raw() << ' '
            << worm.GetMediumVariant() << ' ' << tunnel.nodes.GetCount() << '\n';
    }
    return log.str();
}

TEST_F(WormDemoRunTest, SixHundredTicksMatchTheGoldenLog)
{
    const std::string run = RunDemo(game);
    ASSERT_GT(run.size(), 600u) << run;
    const std::string path = std::string(TEST_SOURCE_DIR) + GOLDEN_LOG;
    if (std::getenv("TUNNELREX_UPDATE_GOLDEN"))
    {
        std::ofstream out(path, std::ios::trunc);
        out << run;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path << " is missing; TUNNELREX_UPDATE_GOLDEN=1 writes it";
    std::stringstream golden;
    golden << in.rdbuf();
    // The first line that differs says where the run went another way.
    std::istringstream expected(golden.str()), actual(run);
    std::string want, got;
    int line = 0;
    while (std::getline(expected, want))
    {
        ASSERT_TRUE(std::getline(actual, got)) << "the run ends before line " << line;
        ASSERT_EQ(got, want) << "tick, x, y (raw 16.16), medium, nodes at line " << line;
        line++;
    }
    EXPECT_FALSE(std::getline(actual, got)) << "the run is longer than the golden log";
    EXPECT_EQ(line, 600);

    // The run visits all three media.
    bool media[4] = {false, false, false, false};
    std::istringstream again(run);
    int tick, medium, nodes;
    long x, y;
    while (again >> tick >> x >> y >> medium >> nodes)
        media[medium] = true;
    EXPECT_TRUE(media[BACKGROUND_EARTH]);
    EXPECT_TRUE(media[BACKGROUND_SKY]);
    EXPECT_TRUE(media[BACKGROUND_ROCK]);
}

TEST_F(WormDemoRunTest, TheRunIsTheSameEveryTime)
{
    EXPECT_EQ(RunDemo(game), RunDemo(game));
}

} // namespace
