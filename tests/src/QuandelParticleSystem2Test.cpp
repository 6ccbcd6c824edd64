// Effect files, emission, particle physics and drawing of one particle
// effect, on the software renderer with seeded random tables.
#include "QuandelParticleSystem2.h"

#include "LogCapture.h"
#include "ParticleTestSupport.h"
#include "SpriteSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{

// 1.0 as a raw 16.16 value.
const int kOne = 65536;
// The raw length of one tick, 1984 / 65536 or about 0.0303 s. 33 ticks make 65472, just short of
// one second. The expected values below are built on it, and the defaults test checks that a
// loaded system uses the same step.
const int kDt = 1984;

FIXED_FLOAT_16 Px(int pixels)
{
    return FIXED_FLOAT_16::FromInt(pixels);
}

class ParticleSystem : public ::testing::Test, public TParticleFixture<CImageTestGame>
{
protected:
    // With the tables seeded to 128, a random factor of 128 / 256 is one half, which makes births
    // predictable. The strips are written here because Load needs the images to exist: "dot" is
    // one 4-pixel frame, "grid" is 16 frames of 16 pixels, 4 to a row.
    void SetUp() override
    {
        SeedRandomTables(128);
        WriteParticleStrip(game, "dot", 4, 1, 1);
        WriteParticleStrip(game, "grid", 16, 16, 4);
    }
    // One tick at the system's own step.
    static void Tick(CQuandelParticleSystem2& system, int ticks = 1)
    {
        for (int i = 0; i < ticks; ++i)
            system._RunProcessTimed(system.dt);
    }
    // A still particle source: no continuous emission, no spread, no speed.
    static std::string Still(const std::string& more = "")
    {
        return "ParticleSprites = dot\nEmissionSpeed = 0\nRandomPos = 0\nParticleSpeedMin = 0\n"
               "ParticleSpeedMax = 0\nParticleLifeMin = 10\nParticleLifeMax = 10\n" +
               more;
    }
};

TEST_F(ParticleSystem, EffectFileValuesAreConvertedByTheirKeyType)
{
    // The file mixes good values with odd ones: a key in the wrong case, a number with trailing
    // text, a colour above 255 and a key given twice. All go through one load, so an odd line must
    // not disturb the lines after it.
    auto system = Load("AdditiveBlend = 0\n"
                       "FastDraw = 0\n"
                       "EmissionSpeed = 70000\n"
                       "SystemLifetime = 0.5\n"
                       "ParticleLifeMin = 0.05\n"
                       "ParticleLifeMax = 1.5\n"
                       "Direction = -45.5\n"
                       "spread = 10\n"
                       "ColorStart_R = 300\n"
                       "ColorEnd_A = 12\n"
                       "AnimateSpeed = 0.1\n"
                       "DirectionalParticles = 2\n"
                       "AnimateLooped = -1\n"
                       "RandomPos = 12x\n"
                       "ParticleSprites = grid\n"
                       "ParticleNumSprites = 16\n"
                       "ParticleNumSpritesPerRow = 4\n"
                       "MaxParticles = 20\n"
                       "MaxParticles = 50\n");
    struct Case
    {
        const char* what;
        long long actual, expected;
    };
    // Fixed values are rounded, not truncated: 0.05 x 65536 = 3276.8 becomes 3277. AnimateSpeed is
    // rounded before it is tripled, so 0.1 becomes 6554 and then 19662. Text that is not a clean
    // integer gives 0, neither the leading 12 nor the default of 4.
    const Case cases[] = {
        {"bool 0", system->additiveBlend, 0},
        {"FastDraw follows the renderer", system->fastDraw, 1},
        {"int kept whole", system->emissionSpeed, 70000},
        {"fixed", system->systemLifetime.Raw(), 32768},
        {"fixed rounds", system->lifeMin.Raw(), 3277},
        {"fixed 1.5", system->lifeMax.Raw(), 98304},
        {"negative fixed", system->direction.Raw(), -2981888},
        {"key of another case is ignored", system->spread.Raw(), 360 * kOne},
        {"colour unclamped", system->colorStartR.Raw(), 300 * kOne},
        {"colour", system->colorEndA.Raw(), 12 * kOne},
        {"animate speed times 3", system->animateSpeed.Raw(), 19662},
        {"bool above 0", system->directionalParticles, 1},
        {"bool below 0", system->animateLooped, 0},
        {"int with trailing text", system->randomPos, 0},
        {"repeated key wins", system->maxParticles, 50},
        {"store sized", system->capacity, 50},
        {"frames", system->numSprites, 16},
        {"frames per row", system->numSpritesPerRow, 4},
        {"left stopped", system->state.Raw(), CQuandelParticleSystem2::kStateStopped},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
    EXPECT_EQ(std::string(system->spriteName.GetDataConst()), "grid");
    ASSERT_NE(system->sprites, nullptr);
    EXPECT_EQ(system->sprites->frameCount, 16);
}

TEST_F(ParticleSystem, AFileNamingOnlyItsSpritesGetsEveryDefault)
{
    int ok = 0;
    // MaxParticles is given as well, so the store size checked below is that value and not a
    // default.
    auto system = Load("ParticleSprites = dot\nMaxParticles = 50\n", &ok);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(system->additiveBlend, 1);
    EXPECT_EQ(system->emissionSpeed, 150);
    EXPECT_EQ(system->lifeMin.Raw(), kOne);
    EXPECT_EQ(system->lifeMax.Raw(), kOne);
    EXPECT_EQ(system->speedMin.Raw(), 40 * kOne);
    EXPECT_EQ(system->speedMax.Raw(), 50 * kOne);
    EXPECT_EQ(system->spread.Raw(), 360 * kOne);
    EXPECT_EQ(system->colorStartA.Raw(), 255 * kOne);
    EXPECT_EQ(system->colorEndA.Raw(), 0);
    EXPECT_EQ(system->colorEndR.Raw(), 255 * kOne);
    EXPECT_EQ(system->sizeStart.Raw(), kOne);
    EXPECT_EQ(system->sizeEnd.Raw(), kOne);
    // This is 0.3 rounded once, 19660.8 to 19661. It is one raw unit less than a file's
    // "AnimateSpeed = 0.1", which is rounded first and then multiplied by 3.
    EXPECT_EQ(system->animateSpeed.Raw(), 19661);
    EXPECT_EQ(system->randomPos, 4);
    EXPECT_EQ(system->capacity, 50);
    EXPECT_EQ(system->dt.Raw(), kDt);
}

TEST_F(ParticleSystem, LoadFailsWithoutUsableSprites)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"no sprite name", "MaxParticles = 5\n"},
        {"no frames", "ParticleSprites = dot\nParticleNumSprites = 0\n"},
        {"no frames per row", "ParticleSprites = dot\nParticleNumSpritesPerRow = 0\n"},
        {"missing image", "ParticleSprites = nothing_here\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts at 1 so that the 0 checked below must have been written by the failed load.
        int ok = 1;
        auto system = Load(c.text, &ok);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(system->sprites, nullptr);
        // An inert system neither emits, runs nor draws.
        system->Start();
        EXPECT_EQ(system->EmitNewParticles(5), 0);
        Tick(*system, 3);
        EXPECT_EQ(system->liveCount, 0);
    }
    // This system has no effect file name at all, the next one names a file that does not exist.
    // Both must report failure from InitFromFile.
    CQuandelParticleSystem2 unnamed(&game, &rotator);
    EXPECT_EQ(unnamed.InitFromFile(), 0);
    CQuandelParticleSystem2 missing(&game, &rotator);
    missing.effectFileName = "Effects\\missing.pfd";
    EXPECT_EQ(missing.InitFromFile(), 0);
}

// An effect that cannot run says why once: the effect file for what it
// lacks, the sprite image for a picture that is not there.
TEST_F(ParticleSystem, ARefusedEffectSaysWhyOnce)
{
    const std::string needs =
        "Particles: Effects\\test.pfd: the effect needs ParticleSprites and ParticleNumSprites, "
        "ParticleNumSpritesPerRow above 0\n";
    struct Case
    {
        const char* what;
        std::string text;
        std::string said;
    };
    const Case cases[] = {
        {"usable", Still(), ""},
        {"no sprite name", "MaxParticles = 5\n", needs},
        {"no frames", "ParticleSprites = dot\nParticleNumSprites = 0\n", needs},
        {"missing image", "ParticleSprites = nothing_here\n",
         "ImageLoad: " + game.Image("nothing_here") + ": no such file (as .jpg or .png)\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the messages of one load out of the next comparison.
        ScopedLogCapture log;
        int ok = 0;
        Load(c.text, &ok);
        EXPECT_EQ(ok, c.said.empty() ? 1 : 0);
        // The whole log is compared, not searched, so a message said twice or an extra one fails
        // too. The usable case must leave the log empty.
        EXPECT_EQ(log.All(), c.said);
    }
    ScopedLogCapture log;
    CQuandelParticleSystem2 missing(&game, &rotator);
    missing.effectFileName = "Effects\\missing.pfd";
    EXPECT_EQ(missing.InitFromFile(), 0);
    EXPECT_EQ(log.All(), "Particles: " + game.Path("Effects\\missing.pfd") + ": effect file not found\n");
}

TEST_F(ParticleSystem, GridEffectIsClearedByEveryRead)
{
    auto system = Load(
        "ParticleSprites = grid\nParticleNumSprites = 16\nParticleNumSpritesPerRow = 4\nGridEffect = 1\n");
    EXPECT_EQ(system->gridEffect, 1);
    system->effectFileName = "Effects\\plain.pfd";
    // The second file does not mention GridEffect. The flag set by the first read must still go
    // back to 0, so an object can be loaded again without keeping it.
    WriteText(game.Path("Effects\\plain.pfd"), "ParticleSprites = dot\n");
    ASSERT_EQ(system->InitFromFile(), 1);
    EXPECT_EQ(system->gridEffect, 0);
}

TEST_F(ParticleSystem, HundredFiftyASecondEmitsFourOrFiveATick)
{
    // The life of 10 seconds outlasts the 33 ticks, so no particle dies and the growth of
    // liveCount is the number emitted.
    auto system = Load("ParticleSprites = dot\nParticleLifeMin = 10\nParticleLifeMax = 10\n");
    system->Start();
    int previous = 0;
    for (int tick = 1; tick <= 33; ++tick)
    {
        Tick(*system);
        const int emitted = system->liveCount - previous;
        EXPECT_TRUE(emitted == 4 || emitted == 5) << "tick " << tick << ": " << emitted;
        previous = system->liveCount;
    }
    // 33 x 297600 raw is 149.9 particles; the fraction waits.
    EXPECT_EQ(system->liveCount, 149);
    // 33 x 297600 = 9820800, which is 149 x 65536 + 55936. The 55936 stays in the accumulator for
    // later ticks; dropping it each tick would give 4 a tick, 132 in all.
    EXPECT_EQ(system->emitAccumulator.Raw(), (33 * 297600) & 0xFFFF);
}

TEST_F(ParticleSystem, SystemLifetimeStopsEmissionOnReachingIt)
{
    auto system =
        Load("ParticleSprites = dot\nSystemLifetime = 0.5\nParticleLifeMin = 10\nParticleLifeMax = 10\n");
    system->Start();
    // While the system runs, state holds its elapsed time in raw seconds, starting from 0. Stopped
    // is a special value of the same field.
    EXPECT_EQ(system->state.Raw(), 0);
    // 16 x 1984 = 31744 is still below 0.5 s, which is 32768 raw. One more tick gives 33728 and
    // ends the run.
    Tick(*system, 16);
    EXPECT_EQ(system->state.Raw(), 16 * kDt);
    const int live = system->liveCount;
    EXPECT_GT(live, 0);
    // 17 x 1984 reaches 0.5 s: stopped before the tick's emission.
    Tick(*system);
    EXPECT_EQ(system->state.Raw(), CQuandelParticleSystem2::kStateStopped);
    // The particles live for 10 seconds, so an unchanged count means that nothing was born in the
    // stopping tick and that stopping did not clear the living ones.
    EXPECT_EQ(system->liveCount, live);
}

TEST_F(ParticleSystem, GridEmitsOneParticlePerCellLaidOutAsThePicture)
{
    auto system = Load("ParticleSprites = grid\nParticleNumSprites = 16\nParticleNumSpritesPerRow = 4\n"
                       "GridEffect = 1\nEmissionSpeed = 0\n");
    system->SetPosition(Px(100), Px(100), false);
    system->Start();
    // One particle is asked for, but a grid effect emits the whole picture, one particle for each
    // of its 16 frames.
    EXPECT_EQ(system->EmitNewParticles(1), 16);
    // The burst is charged to the accumulator for all 16 particles. With an emission speed of 0
    // nothing pays it back, so it stays at -16.
    EXPECT_EQ(system->emitAccumulator.Raw(), -16 * kOne);
    for (int i = 0; i < 16; ++i)
    {
        // Births start at cell 1 and wrap, so the particle at index 15 shows cell 0. Cell 5 is
        // column 1, row 1 and lands at 100 - 32 + 8 + 16 = 92 on both axes.
        const int cell = (i + 1) % 16;
        SCOPED_TRACE(cell);
        const CQuandelParticle2& p = system->particles[i];
        EXPECT_EQ(p.frame.ToInt(), cell);
        // 16-pixel cells of a 4 x 4 picture centred on the emitter.
        EXPECT_EQ(p.x.Raw(), Px(100 - 32 + 8 + 16 * (cell % 4)).Raw());
        EXPECT_EQ(p.y.Raw(), Px(100 - 32 + 8 + 16 * (cell / 4)).Raw());
    }
}

TEST_F(ParticleSystem, GridEmissionWaitsForAWholePictureOfTime)
{
    // 150 a second: the accumulator is -16 + 4.54 after the first whole
    // picture and stays negative for two more ticks.
    auto system = Load("ParticleSprites = grid\nParticleNumSprites = 16\nParticleNumSpritesPerRow = 4\n"
                       "GridEffect = 1\nParticleLifeMin = 10\nParticleLifeMax = 10\n");
    system->Start();
    Tick(*system);
    EXPECT_EQ(system->liveCount, 16);
    EXPECT_EQ(system->emitAccumulator.Raw(), 297600 - 16 * kOne);
    // The raw accumulator goes from -750976 to -155776 over these two ticks, so no picture is due.
    // The next tick brings it to 141824, above zero, and another 16 particles are born.
    Tick(*system, 2);
    EXPECT_EQ(system->liveCount, 16);
    Tick(*system);
    EXPECT_EQ(system->liveCount, 32);
}

TEST_F(ParticleSystem, BurstsNeedARunningSystemAndRoom)
{
    auto system = Load(Still("MaxParticles = 500\n"));
    // Loading leaves the system stopped, and a stopped system refuses bursts.
    EXPECT_EQ(system->EmitNewParticles(30), 0);
    system->Start();
    EXPECT_EQ(system->EmitNewParticles(490), 490);
    // Only 10 places are left, so the burst of 30 is cut short. The result is the live count after
    // the burst, 500, not the 10 just born.
    EXPECT_EQ(system->EmitNewParticles(30), 500);
}

TEST_F(ParticleSystem, SetPositionMovesLiveParticlesOnlyWhenAsked)
{
    for (bool move : {false, true})
    {
        SCOPED_TRACE(move);
        auto system = Load(Still());
        // The system is still stopped here, so the previous position follows along and births
        // start at exactly (10, 20) with no path behind them.
        system->SetPosition(Px(10), Px(20), false);
        system->Start();
        system->EmitNewParticles(3);
        // The last argument decides whether the living particles shift by the emitter's move, here
        // (5, 7), or stay where they were born.
        system->SetPosition(Px(15), Px(27), move);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(system->particles[i].x.Raw(), Px(move ? 15 : 10).Raw());
            EXPECT_EQ(system->particles[i].y.Raw(), Px(move ? 27 : 20).Raw());
        }
        // Moved along: the next births do not smear over the jump.
        EXPECT_EQ(system->prevPosition.x.Raw(), Px(move ? 15 : 10).Raw());
    }
}

TEST_F(ParticleSystem, AStoppedEmitterJumpsWithoutSmearing)
{
    auto system = Load(Still());
    system->SetPosition(Px(10), Px(10), false);
    // Births are spread between prevPosition and position. On a stopped emitter SetPosition moves
    // both, so a later start does not draw a trail from the old place.
    system->Stop(false);
    system->SetPosition(Px(200), Px(10), false);
    EXPECT_EQ(system->prevPosition.x.Raw(), Px(200).Raw());
    system->Start();
    system->SetPosition(Px(300), Px(10), false);
    // Once running, prevPosition stays behind at 200 while the emitter is at 300, so the next
    // births can fill the gap.
    EXPECT_EQ(system->prevPosition.x.Raw(), Px(200).Raw());
}

TEST_F(ParticleSystem, OffsetPositionMovesParticlesButNotTheEmitter)
{
    auto system = Load(Still());
    system->SetPosition(Px(10), Px(10), false);
    system->Start();
    system->EmitNewParticles(2);
    // The offset is applied to the living particles alone: 10 - 1024 = -1014 across and 10 + 5 =
    // 15 down. The emitter keeps its own coordinates.
    system->OffsetPosition(TVector2D_16(Px(-1024), Px(5)));
    EXPECT_EQ(system->particles[1].x.Raw(), Px(10 - 1024).Raw());
    EXPECT_EQ(system->particles[1].y.Raw(), Px(15).Raw());
    EXPECT_EQ(system->position.x.Raw(), Px(10).Raw());
}

TEST_F(ParticleSystem, TangentialAccelerationNeedsRadialAcceleration)
{
    struct Case
    {
        const char* radial;
        bool turns;
    };
    // The tangential value is 100 in both cases. With a radial value of 0 it has no effect and the
    // speed stays zero, so an effect file needs both to make particles turn.
    const Case cases[] = {{"0", false}, {"50", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radial);
        auto system =
            Load(Still("ParticleTangAccMin = 100\nParticleTangAccMax = 100\nParticleRadialAccMin = " +
                       std::string(c.radial) + "\nParticleRadialAccMax = " + c.radial + "\n"));
        system->Start();
        system->EmitNewParticles(1);
        // The emitter moves off, so the particle has a bearing from it.
        system->SetPosition(FIXED_FLOAT_16::FromInt(-50), FIXED_FLOAT_16::FromInt(0), false);
        Tick(*system, 5);
        const CQuandelParticle2& p = system->particles[0];
        EXPECT_EQ(p.vx.Raw() != 0 || p.vy.Raw() != 0, c.turns);
    }
}

// Radial 100 and tangential 200 px/s^2 on a particle 30 px right of and
// 40 px below the emitter, worked by hand for three ticks. The unit vector
// outward is (0.6, 0.8) truncated to (39321, 52428); the tangential push
// turns it a quarter clockwise, (-uy, ux). Per tick each acceleration is
// x dt once at birth (198400 and 396800) and x dt again on the way into the
// speed, so the first tick adds about (100 x 0.6 - 200 x 0.8,
// 200 x 0.6 + 100 x 0.8) x dt^2 = (-100, 200) x 0.0917 px.
TEST_F(ParticleSystem, RadialAndTangentialAccelerationFollowAWorkedTrace)
{
    auto system = Load(Still("ParticleRadialAccMin = 100\nParticleRadialAccMax = 100\n"
                             "ParticleTangAccMin = 200\nParticleTangAccMax = 200\n"));
    system->Start();
    ASSERT_EQ(system->EmitNewParticles(1), 1);
    const CQuandelParticle2& p = system->particles[0];
    // The emitter was never placed, so the particle is born at the origin. Moving the emitter to
    // (-30, -40) afterwards is what puts the particle 30 right of and 40 below it, without
    // changing the particle's own coordinates.
    ASSERT_EQ(p.x.Raw(), 0);
    ASSERT_EQ(p.y.Raw(), 0);
    EXPECT_EQ(p.radialAcc.Raw(), 198400);
    EXPECT_EQ(p.tangentialAcc.Raw(), 396800);
    system->SetPosition(Px(-30), Px(-40), false);

    struct Step
    {
        int vx, vy, x, y;
    };
    // Tick 1: (198400 x 39321 >> 16) - (396800 x 52428 >> 16) = 119038 - 317435
    // = -198397, x 1984 >> 16 = -6007; (396800 x 39321 >> 16) + (198400 x
    // 52428 >> 16) = 238076 + 158717 = 396793, x 1984 >> 16 = 12012. Ticks 2
    // and 3 take the unit vectors of the moved particle: (39129, 52572) from
    // a length of 3282827 (50.092 px), then (38745, 52855) from 3294970.
    const Step steps[] = {
        {-6007, 12012, -6007, 12012},
        {-12058, 24002, -18065, 36014},
        {-18196, 35947, -36261, 71961},
    };
    for (const Step& s : steps)
    {
        // The speed changes before the position, so a tick moves the particle by its new speed. In
        // tick 2, x is -6007 - 12058 = -18065.
        Tick(*system);
        EXPECT_EQ(p.vx.Raw(), s.vx);
        EXPECT_EQ(p.vy.Raw(), s.vy);
        EXPECT_EQ(p.x.Raw(), s.x);
        EXPECT_EQ(p.y.Raw(), s.y);
    }
}

TEST_F(ParticleSystem, GravityVariesOnlyByTheLowSixteenBitsOfItsRange)
{
    struct Case
    {
        const char* min;
        const char* max;
        int expected;
    };
    // The result is 3 times the minimum plus the random part. For 1.0 to 1.25 the range is 16384
    // raw, half of it is 8192, and 3 x (65536 + 8192) = 221184, or 3.375. For 1.0 to 3.0 the range
    // is 131072, whose low sixteen bits are zero.
    const Case cases[] = {
        {"1.0", "3.0", 3 * kOne}, // whole units add nothing
        {"1.0", "1.25", 3 * (kOne + (16384 * 128 * 256 >> 16))},
        {"0", "0", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.min) + ".." + c.max);
        auto system = Load(
            Still(std::string("ParticleGravityMin = ") + c.min + "\nParticleGravityMax = " + c.max + "\n"));
        system->Start();
        system->EmitNewParticles(1);
        EXPECT_EQ(system->particles[0].gravity.Raw(), c.expected);
    }
}

TEST_F(ParticleSystem, StopClearsOrLetsParticlesFade)
{
    for (bool clear : {true, false})
    {
        SCOPED_TRACE(clear);
        auto system =
            Load("ParticleSprites = dot\nEmissionSpeed = 0\nParticleLifeMin = 0.5\nParticleLifeMax = 0.5\n");
        system->Start();
        system->EmitNewParticles(10);
        // Stop ends emission in both cases. With true the particles go at once, with false they
        // keep ageing in the ticks below although the system is stopped.
        system->Stop(clear);
        EXPECT_EQ(system->liveCount, clear ? 0 : 10);
        // Five ticks are 9920 raw, well inside the life of 32768. The 12 after them bring the age
        // to 33728, past it, so the remaining particles die.
        Tick(*system, 5);
        EXPECT_EQ(system->liveCount, clear ? 0 : 10);
        if (!clear)
        {
            // The end alpha defaults to 0, so a particle fades from 255 as it ages.
            EXPECT_LT(system->particles[0].alpha.Raw(), 255 * kOne);
        }
        Tick(*system, 12);
        EXPECT_EQ(system->liveCount, 0);
    }
}

// One particle followed by hand through its birth and three ticks, every
// random draw 128 (one half).
TEST_F(ParticleSystem, OneParticleFollowsTheFormulas)
{
    // Direction and Spread of 0 send the particle along +x, so vx comes from the speed alone and
    // vy from gravity alone. Green is not given and must not change; alpha falls from 255 to 0 by
    // default.
    auto system = Load("ParticleSprites = dot\nEmissionSpeed = 0\n"
                       "ParticleLifeMin = 1.0\nParticleLifeMax = 2.0\n"
                       "Direction = 0\nSpread = 0\n"
                       "ParticleSpeedMin = 40\nParticleSpeedMax = 50\n"
                       "ParticleGravityMin = 1.0\nParticleGravityMax = 1.0\n"
                       "ParticleSizeStart = 1.0\nParticleSizeEnd = 2.0\nParticleSizeVar = 0.5\n"
                       "ParticleSpinEnd = 90\n"
                       "ColorStart_R = 255\nColorEnd_R = 0\n");
    system->SetPosition(Px(100), Px(50), false);
    system->Start();
    ASSERT_EQ(system->EmitNewParticles(1), 1);
    // 15 draws: life, path, two for the square, direction, speed, gravity,
    // radial, tangential, size, spin, three colours, alpha.
    EXPECT_EQ(g_RandomTableIndex, 15);
    const CQuandelParticle2& p = system->particles[0];
    EXPECT_EQ(p.life.Raw(), kOne + 128 * 256); // 1.5 s
    EXPECT_EQ(p.x.Raw(), Px(100).Raw());       // 128/256 of 4 less 2
    EXPECT_EQ(p.size.Raw(), kOne + 16384);     // start + half of 0.5 of the range
    // The changes are per second over the life of 1.5 s. Size goes from 1.25 to 2.0, spin 90 / 1.5
    // = 60, and red -255 / 1.5 = -170.
    EXPECT_EQ(p.sizeChange.Raw(), 32768);      // 0.75 over 1.5 s
    EXPECT_EQ(p.spinChange.Raw(), 60 * kOne);
    EXPECT_EQ(p.redChange.Raw(), -170 * kOne);

    Tick(*system, 3);
    struct Field
    {
        const char* name;
        int actual, expected;
    };
    // Speed 45 px/s is 89280 raw a tick; gravity 3.0 adds 5952 a tick.
    const Field fields[] = {
        {"age", p.age.Raw(), 3 * kDt},
        {"vx", p.vx.Raw(), 89280},
        {"vy", p.vy.Raw(), 3 * 5952},
        {"x", p.x.Raw(), 100 * kOne + 3 * 89280},
        {"y", p.y.Raw(), 50 * kOne + 5952 + 2 * 5952 + 3 * 5952},
        {"spin", p.spin.Raw(), 3 * 119040},
        {"size", p.size.Raw(), kOne + 16384 + 3 * 992},
        {"red", p.red.Raw(), 255 * kOne - 3 * 337280},
        {"green", p.green.Raw(), 255 * kOne},
        {"alpha", p.alpha.Raw(), 255 * kOne - 3 * 337280},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST_F(ParticleSystem, MiddleAlphaTakesOverAtTheMiddleAge)
{
    auto system = Load(Still("ParticleLifeMin = 1.0\nParticleLifeMax = 1.0\nColorStart_A = 0\n"
                             "ColorMiddle_A = 200\nColorMiddleAge = 0.5\nColorEnd_A = 0\n"));
    system->Start();
    system->EmitNewParticles(1);
    const CQuandelParticle2& p = system->particles[0];
    // The middle age is a share of the life, 0.5 x 1.0 s. Alpha must climb from 0 to 200 in that
    // half second, hence 400 a second.
    EXPECT_EQ(p.middleAge.Raw(), 32768);
    EXPECT_EQ(p.alphaChange.Raw(), 400 * kOne);
    Tick(*system, 17); // 17 x 1984 passes 0.5 s
    EXPECT_EQ(p.middlePassed, 1);
    EXPECT_EQ(p.alphaChange.Raw(), -400 * kOne);
    // On passing the middle, alpha is set to exactly 200 and then falls for a whole tick at the
    // new rate. The time by which the tick overshot the middle is not carried over.
    EXPECT_EQ(p.alpha.Raw(), 200 * kOne - 400 * kDt);
}

// A birth square wider than 16.16 positions hold is refused (the earlier
// value stays); the widest one that fits spreads births about the emitter.
TEST_F(ParticleSystem, RandomPosBeyondTheSixteenBitRangeIsRefused)
{
    struct Case
    {
        const char* value;
        int stored;
        bool refused;
    };
    // 32768 is the first value a signed 16.16 number cannot hold, 32767 the last it can. The file
    // gives 9 first, so a refused value must leave 9 behind.
    const Case cases[] = {{"2147483647", 9, true}, {"32768", 9, true}, {"32767", 32767, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ScopedLogCapture log;
        auto system = Load("ParticleSprites = dot\nEmissionSpeed = 0\nRandomPos = 9\nRandomPos = " +
                           std::string(c.value) + "\n");
        EXPECT_EQ(system->randomPos, c.stored);
        EXPECT_EQ(log.All().find(std::string("test.pfd: RandomPos ") + c.value) != std::string::npos,
                  c.refused)
            << log.All();
        system->SetPosition(Px(100), Px(50), false);
        system->Start();
        ASSERT_EQ(system->EmitNewParticles(1), 1);
        // Every draw is 128: half the side, less half the side rounded up.
        const int64_t half = (int64_t(c.stored) + 1) / 2 * kOne;
        // Both stored values end half a pixel left of the emitter, at 99.5: for 9 it is 4.5 - 5,
        // for 32767 it is 16383.5 - 16384.
        EXPECT_EQ(system->particles[0].x.Raw(), Px(100).Raw() + (int64_t(128) * c.stored << 8) - half);
    }
}

TEST_F(ParticleSystem, AParticleStoreBeyondAnyEffectsNeedIsRefused)
{
    struct Case
    {
        const char* value;
        int capacity;
        bool refused;
    };
    // 65536 is the largest store accepted. The value just above it is refused, with a log line,
    // and the 40 from the earlier line stays in force.
    const Case cases[] = {{"2147483647", 40, true}, {"65537", 40, true}, {"65536", 65536, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ScopedLogCapture log;
        auto system =
            Load("ParticleSprites = dot\nMaxParticles = 40\nMaxParticles = " + std::string(c.value) + "\n");
        EXPECT_EQ(system->capacity, c.capacity);
        EXPECT_EQ(log.All().find(std::string("test.pfd: MaxParticles ") + c.value) != std::string::npos,
                  c.refused)
            << log.All();
    }
}

// Effect data can ask for no life at all, or changes far too large for 32
// bits: the system keeps running with sane values.
TEST_F(ParticleSystem, ExtremeEffectValuesNeitherTrapNorWrap)
{
    auto system =
        Load(Still("ParticleLifeMin = 0\nParticleLifeMax = 0\nColorMiddleAge = 0.99\n"
                   "ParticleSpinEnd = 3600\nParticleRadialAccMin = 10\nParticleRadialAccMax = 10\n"));
    system->Start();
    system->EmitNewParticles(5);
    // A life of 0 is raised to one tick, so the changes per second never divide by zero. The
    // particles still disappear within two ticks.
    EXPECT_EQ(system->particles[0].life.Raw(), kDt);
    Tick(*system, 2);
    EXPECT_EQ(system->liveCount, 0);

    auto spin = Load(Still("ParticleLifeMin = 1\nParticleLifeMax = 1\nParticleSpinEnd = 3600\n"));
    spin->Start();
    spin->EmitNewParticles(1);
    // Over a full second the same spin fits, so it must come through unchanged.
    EXPECT_EQ(spin->particles[0].spinChange.Raw(), 3600 * kOne);
}

TEST_F(ParticleSystem, ShrinkingTheStoreDropsParticlesBeyondIt)
{
    auto system = Load(Still());
    system->Start();
    EXPECT_EQ(system->EmitNewParticles(400), 400);
    // Writing maxParticles alone does not resize the store; OnSettingsChanged applies it. The live
    // count must shrink along with the capacity, or the ticks below would reach past the end of
    // the store.
    system->maxParticles = 100;
    system->OnSettingsChanged();
    EXPECT_EQ(system->capacity, 100);
    EXPECT_EQ(system->liveCount, 100);
    system->Start();
    Tick(*system, 3);
    EXPECT_EQ(system->liveCount, 100);

    // A size of 0 is raised to 1, and the setting itself is corrected too, not just the store.
    system->maxParticles = 0;
    system->OnSettingsChanged();
    EXPECT_EQ(system->maxParticles, 1);
    EXPECT_EQ(system->liveCount, 1);
}

TEST_F(ParticleSystem, ShapePointsLieOnItsSegments)
{
    CQuandelParticleSystemShape2 shape(&game, &rotator);
    ASSERT_EQ(shape.AddSegment(TVector2D_16(Px(0), Px(0)), TVector2D_16(Px(30), Px(40))), 1);
    ASSERT_EQ(shape.AddSegment(TVector2D_16(Px(100), Px(0)), TVector2D_16(Px(100), Px(10))), 1);
    // The first segment is a 3-4-5 triangle of 30, 40 and 50. Together with the 10 of the second,
    // the total of 60 is the range for picking a point.
    EXPECT_EQ(shape.lengths[0].Raw(), 50 * kOne);
    EXPECT_EQ(shape.totalLength.Raw(), 60 * kOne);
    struct Case
    {
        int random;
        int x, y;
    };
    // 60 whole units: 0..49 on the first segment, 50..59 on the second.
    const Case cases[] = {{0, 0, 0}, {25, 15, 20}, {55, 100, 5}, {60 + 55, 100, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.random);
        // Shapes read the game's random table and not the particle table. Setting its first entry
        // and going back to index 0 fixes the next draw.
        g_GameRandomTable[0] = c.random;
        g_GameRandomTableIndex = 0;
        TVector2D_16 point = shape.GetNextEmitPointRandom();
        EXPECT_NEAR(point.x.ToDouble(), c.x, 0.01);
        EXPECT_NEAR(point.y.ToDouble(), c.y, 0.01);
    }
    CQuandelParticleSystemShape2 tiny(&game, &rotator);
    // Both ends are the same, so the total length is 0 and cannot be used to wrap a draw. The
    // point itself must come back.
    tiny.AddSegment(TVector2D_16(Px(3), Px(4)), TVector2D_16(Px(3), Px(4)));
    EXPECT_EQ(tiny.GetNextEmitPointRandom().x.Raw(), Px(3).Raw());
}

TEST_F(ParticleSystem, EmitShapeOffsetsBirths)
{
    CQuandelParticleSystemShape2 shape(&game, &rotator);
    shape.AddSegment(TVector2D_16(Px(0), Px(0)), TVector2D_16(Px(100), Px(0)));
    auto system = Load(Still());
    system->SetPosition(Px(10), Px(10), false);
    EXPECT_EQ(system->SetEmitShape(&shape), 1);
    // The system marks the shape as borrowed: it is a local of this test, which keeps ownership.
    // The shape is declared before the system and so outlives it.
    EXPECT_EQ(system->shapeBorrowed, 1);
    system->Start();
    g_GameRandomTable[0] = 40;
    g_GameRandomTableIndex = 0;
    system->EmitNewParticles(1);
    // The shape's points are relative to the emitter: 10 + 40 = 50. The tolerance allows for
    // fixed-point truncation along the segment.
    EXPECT_NEAR(system->particles[0].x.ToDouble(), 50.0, 0.02);
    system->SetEmitShape(nullptr);
}

TEST_F(ParticleSystem, AnimatedFramesLoopOrStayOnTheLast)
{
    WriteParticleStrip(game, "anim", 4, 4, 4);
    for (bool looped : {true, false})
    {
        SCOPED_TRACE(looped);
        auto system =
            Load(Still("ParticleSprites = anim\nParticleNumSprites = 4\nParticleNumSpritesPerRow = 4\n"
                       "AnimateEffect = 1\nAnimateSpeed = 0.1\nAnimateLooped = " +
                       std::string(looped ? "1" : "0") + "\n"));
        system->Start();
        system->EmitNewParticles(1);
        const CQuandelParticle2& p = system->particles[0];
        Tick(*system, 13);
        // The animation speed is added whole on every tick and is not scaled by the tick length.
        // 13 x 19662 = 255606 is still frame 3, as frame 4 would begin at 262144.
        EXPECT_EQ(p.frame.Raw(), 13 * 19662);
        Tick(*system); // 14 x 19662 passes frame 4
        // A looped animation restarts at exactly 0 and drops the remainder. Without looping it is
        // held at the start of the last frame, 3.
        EXPECT_EQ(p.frame.Raw(), looped ? 0 : 3 * kOne);
    }
    // A random start frame comes from the game's table.
    auto random = Load(Still("ParticleSprites = anim\nParticleNumSprites = 4\nParticleNumSpritesPerRow = 4\n"
                             "AnimateEffect = 1\nAnimateRandom = 1\n"));
    random->Start();
    // The draw of 7 is wrapped by the 4 frames to give frame 3. One birth takes a single entry of
    // this table.
    g_GameRandomTable[0] = 7;
    g_GameRandomTableIndex = 0;
    random->EmitNewParticles(1);
    EXPECT_EQ(random->particles[0].frame.ToInt(), 3);
    EXPECT_EQ(g_GameRandomTableIndex, 1);
}

// Directional particles born away from the emitter fly along their bearing
// from it, narrowed by the spread, and read no random direction.
TEST_F(ParticleSystem, DirectionalBirthsFollowTheirBearing)
{
    struct Case
    {
        const char* spread;
        int heading; // degrees
    };
    const Case cases[] = {{"360", 90}, {"180", 45}};
    CQuandelParticleSystemShape2 below(&game, &rotator);
    // A segment of no length puts the births exactly 10 pixels below the emitter, a bearing of 90
    // degrees. The spread scales it by its share of 360, so 180 halves it to 45.
    below.AddSegment(TVector2D_16(Px(0), Px(10)), TVector2D_16(Px(0), Px(10)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.spread);
        auto system =
            Load(Still("DirectionalParticles = 1\nParticleSpeedMin = 33\nParticleSpeedMax = 33\nSpread = " +
                       std::string(c.spread) + "\n"));
        system->SetEmitShape(&below);
        system->Start();
        g_RandomTableIndex = 0;
        system->EmitNewParticles(1);
        // Three draws fewer than the 15 of the plain birth traced above. The index is set to 0
        // before the burst so that it counts this birth alone.
        EXPECT_EQ(g_RandomTableIndex, 12);
        const CQuandelParticle2& p = system->particles[0];
        const int index = rotator.GetLookupIndex(FIXED_FLOAT::FromInt(c.heading));
        // The product is taken in 64 bits: with a table entry of 256 it is 65536 x 33 x 1984 =
        // 4290772992, too large for a 32-bit int before the shift.
        EXPECT_EQ(p.vy.Raw(), int((int64_t(int64_t(rotator.sinTable256[index]) * 256 * 33) * kDt) >> 16));
        EXPECT_EQ(p.vx.Raw(), int((int64_t(int64_t(rotator.cosTable256[index]) * 256 * 33) * kDt) >> 16));
        system->SetEmitShape(nullptr);
    }
}

TEST_F(ParticleSystem, RelativeDirectionAddsTheBearingBackAlongTheMove)
{
    auto system =
        Load(Still("DirectionIsRelative = 1\nSpread = 0\nParticleSpeedMin = 10\nParticleSpeedMax = 10\n"));
    system->SetPosition(Px(0), Px(0), false);
    system->Start();
    // The system is running, so this move leaves the previous position at 0 and gives the birth a
    // path of 10 pixels.
    system->SetPosition(Px(10), Px(0), false);
    system->EmitNewParticles(1);
    const CQuandelParticle2& p = system->particles[0];
    EXPECT_EQ(p.x.Raw(), Px(5).Raw()); // halfway along the move
    // The bearing points from the new position back to the old one, so the particle flies left
    // although the emitter moved right.
    EXPECT_LT(p.vx.Raw(), 0);
    EXPECT_EQ(p.vy.Raw(), 0);
}

// --- Drawing on the software renderer ---------------------------------------

class ParticleDraw : public ParticleSystem
{
protected:
    void SetUp() override
    {
        // The base SetUp must come first, since it seeds the tables and writes the strip used by
        // OneParticleAt.
        ParticleSystem::SetUp();
        target = std::make_unique<CWinDibBitmap>(&game);
        ASSERT_EQ(target->Create(200, 200), 1);
        target->DestroyAlpha();
        Clear();
    }
    // The target holds 16-bit pixels with no padding between rows. Starting from all zero, any
    // other value was put there by the draw under test.
    void Clear() { std::fill_n(target->GetBits(), 200 * 200, uint16_t(0)); }
    // The box of lit pixels: left, top, right, bottom; all -1 when none.
    void LitBox(int box[4]) const
    {
        // The edges are inclusive, so a width is right - left + 1. A test for "nothing drawn"
        // needs to look at box[0] alone, since all four stay -1 together.
        box[0] = box[1] = box[2] = box[3] = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (target->GetBits()[y * 200 + x])
                {
                    if (box[0] < 0 || x < box[0])
                        box[0] = x;
                    if (box[1] < 0 || y < box[1])
                        box[1] = y;
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
    }
    // RandomPos and the speed are 0 in this effect, so the particle sits exactly on the given
    // pixel and no tick is needed before drawing.
    std::unique_ptr<CQuandelParticleSystem2> OneParticleAt(int x, int y)
    {
        auto system = Load(Still());
        system->SetPosition(Px(x), Px(y), false);
        system->Start();
        system->EmitNewParticles(1);
        return system;
    }
    std::unique_ptr<CWinDibBitmap> target;
};

TEST_F(ParticleDraw, ZoomScalesAboutItsCentre)
{
    auto system = OneParticleAt(60, 50);
    system->useCamera = 1;
    system->zoom = Px(2);
    // Zoom and its inverse are separate fields and are set as a pair here, 2.0 and 0.5.
    system->inverseZoom = FIXED_FLOAT_16::FromRaw(32768);
    system->zoomCentre = TVector2D_16(Px(50), Px(50));
    system->cameraOrigin = TVector2D_16(Px(20), Px(30));
    system->Draw(target.get());
    int box[4];
    LitBox(box);
    // 10 px from the zoom centre becomes 20; the 4 px sprite becomes 8.
    EXPECT_NEAR((box[0] + box[2] + 1) / 2.0, 50 + 20 + 20, 1.0);
    EXPECT_NEAR((box[1] + box[3] + 1) / 2.0, 50 + 30, 1.0);
    EXPECT_NEAR(box[2] - box[0] + 1, 8, 1);

    Clear();
    // A zoom of 0 shrinks the particles to nothing, so the draw must leave the target untouched.
    system->zoom = FIXED_FLOAT_16();
    system->Draw(target.get());
    LitBox(box);
    EXPECT_EQ(box[0], -1);
}

TEST_F(ParticleDraw, ParticlesOutsideTheViewAreCulled)
{
    struct Case
    {
        bool camera;
        int x, y;
        bool drawn;
    };
    // View (0, 0, 50, 50); the 4 px sprite reaches 2.8 px from its centre.
    // With zoom 2 about (0, 0) the same view sees particles up to 25.
    const Case cases[] = {
        {false, 25, 25, true},  {false, 52, 20, true}, {false, 54, 20, false},
        {false, 20, 80, false}, {true, 20, 20, true},  {true, 40, 20, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.camera << " " << c.x << "," << c.y);
        Clear();
        auto system = OneParticleAt(c.x, c.y);
        system->clipToView = 1;
        system->viewRect = {0, 0, 50, 50};
        if (c.camera)
        {
            system->useCamera = 1;
            system->zoom = Px(2);
            system->inverseZoom = FIXED_FLOAT_16::FromRaw(32768);
        }
        system->Draw(target.get());
        int box[4];
        LitBox(box);
        EXPECT_EQ(box[0] >= 0, c.drawn);
    }
}

TEST_F(ParticleDraw, FadedOutParticlesAreNotDrawn)
{
    auto system = OneParticleAt(100, 100);
    // This is the largest alpha below 1.0. Its whole part is 0, so the particle counts as
    // invisible even though the raw value is not zero.
    system->particles[0].alpha = FIXED_FLOAT_16::FromRaw(kOne - 1);
    system->Draw(target.get());
    int box[4];
    LitBox(box);
    EXPECT_EQ(box[0], -1);
    system->particles[0].alpha = FIXED_FLOAT_16::FromInt(255);
    // The second draw uses the alpha form at full strength, which shows that the empty picture
    // before it came from the low alpha and not from the setup.
    system->additiveBlend = 0;
    system->Draw(target.get());
    LitBox(box);
    EXPECT_GE(box[0], 0);
}

} // namespace
