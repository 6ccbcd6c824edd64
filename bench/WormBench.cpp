// The worm and its tunnel: the worm's tick (steering, movement through
// earth, air and rock, the body falling and following) over a scripted
// 600-tick run, the tunnel's update per tick along the same head path, and
// the tunnel's draw per frame at 200 nodes, and the worm's own draw (body
// wave, tail, head, overlays; the exploded pieces) with a drawer that only
// counts.
// A run that allocates on the heap inside a timed loop is reported as an
// error.
#include "AllocationCounter.h"
#include "BackgroundObject.h"
#include "Source/WorldTestGame.h"
#include "Worm.h"
#include "WormPath.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using world_test::F;
using world_test::V;

const int RUN_TICKS = 600;

// Draws nothing; keeps the triangle count of the last batch.
class CCountingDrawer : public IObjectDrawer
{
public:
    void DrawRotatedBitmap(IDibBitmap*, IDibBitmap*, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT_16,
                           int) override
    {
    }
    void DrawRotatedBitmapTransparent(IDibBitmap*, IDibBitmap*, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT,
                                      FIXED_FLOAT_16, int, int) override
    {
    }
    void DrawRotatedBitmapAlphaChannel(IDibBitmap*, IDibBitmap*, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT,
                                       FIXED_FLOAT_16, unsigned char, unsigned char, unsigned char, int,
                                       int) override
    {
    }
    void DrawRotatedBitmapAdditive(IDibBitmap*, IDibBitmap*, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT,
                                   FIXED_FLOAT_16, unsigned char, unsigned char, unsigned char, int,
                                   int) override
    {
    }
    void DrawRotatedBitmapWithSourceOriginWithBlendMode(IDibBitmap*, IDibBitmap*, FIXED_FLOAT, FIXED_FLOAT,
                                                        FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT, FIXED_FLOAT_16,
                                                        int, int, int, int, int, int) override
    {
        sprites++;
    }
    void SetBlendMode(int, IDibBitmap*) override {}
    void DrawTexturedTriangles(IDibBitmap*, IDibBitmap*, const QuandelVertex*, int count, bool) override
    {
        triangles = count;
    }
    void SetTextureMapMode(int, int, IDibBitmap*) override {}

    int triangles = 0;
    long sprites = 0;
};

// The test game without the recorders that grow lists.
class CBenchGame : public world_test::CWorldTestGame
{
public:
    CBenchGame()
    {
        AddLoadedSet("WormHead", 4, 104, 120);
        AddLoadedSet("WormBody", 3, 40, 32);
        AddLoadedSet("WormTail", 1, 40, 32);
        AddLoadedSet("WormPath", 1, 64, 64);
        world.layoutRect = {F(-3000), F(300), F(8000), F(-800)};
    }
    IObjectDrawer* GetObjectDrawer() override { return &counting; }
    void BurstGameEffect(EGameEffect, const TVector2D_16&, int count) override { particles += count; }

    CCountingDrawer counting;
    long particles = 0;
};

CBenchGame& Game()
{
    static CBenchGame game;
    return game;
}

class AllocationGuard
{
public:
    AllocationGuard(benchmark::State& state, const char* what)
        : m_State(state), m_szWhat(what), m_nBefore(AllocationCount())
    {
    }
    ~AllocationGuard()
    {
        const long made = AllocationCount() - m_nBefore;
        m_State.counters["allocs"] = double(made);
        if (made != 0)
            m_State.SkipWithError(m_szWhat);
    }

private:
    benchmark::State& m_State;
    const char* m_szWhat;
    long m_nBefore;
};

// A worm on a steering script through three media: the earth below y = 0
// with a rock band at x 400..700, the air above.
class CWormRun
{
public:
    explicit CWormRun(CBenchGame& game)
        : m_Game(game), m_Worm(&game), m_Earth(&game), m_Air(&game), m_Rock(&game)
    {
        m_Earth.SelectVariant(BACKGROUND_EARTH);
        m_Air.SelectVariant(BACKGROUND_SKY);
        m_Rock.SelectVariant(BACKGROUND_ROCK);
        TVector2D_16 start = V(-1500, -60), heading = V(1, 0);
        m_Worm.InitInPosition(start, heading, 10);
        m_Worm.ChangeMoveThroughObject(&m_Earth);
    }

    // One tick of the level world's order; the head's position after it.
    TVector2D_16 Tick()
    {
        // Far right, the whole worm moves back, as a level shifts its world.
        if (m_Worm.position.x > F(2500))
            m_Worm.OffsetPosition(V(-4000, 0));
        Steer();
        m_Worm.RunProcess();
        CBackgroundObject* medium = MediumAt(m_Worm.position);
        if (medium != m_Worm.moveThroughObject)
            m_Worm.ChangeMoveThroughObject(medium);
        m_Worm.CommitMovement(false);
        m_Tick++;
        return m_Worm.position;
    }

    CWorm& Worm() { return m_Worm; }

private:
    void Steer()
    {
        m_Worm.SetBurrowAcceleration(F(1));
        switch (m_Tick % 150)
        {
        case 10:
            m_Worm.TurnToDirection(V(0.7, 0.7), F(1));
            break;
        case 60:
            m_Worm.TurnToDirection(V(1, 0), F(-1));
            break;
        case 90:
            m_Worm.TurnToDirection(V(0.7, -0.7), F(-1));
            break;
        case 120:
            m_Worm.TurnToDirection(V(1, 0), F(1));
            break;
        default:
            break;
        }
    }

    CBackgroundObject* MediumAt(const TVector2D_16& p)
    {
        if (p.y > F(0))
            return &m_Air;
        const int x = p.x.ToInt() % 1000;
        return x >= 400 && x < 700 ? &m_Rock : &m_Earth;
    }

    CBenchGame& m_Game;
    CWorm m_Worm;
    CBackgroundObject m_Earth, m_Air, m_Rock;
    int m_Tick = 0;
};

void BM_WormTick(benchmark::State& state)
{
    CWormRun run(Game());
    // One whole run first, so every list has its buffer.
    for (int t = 0; t < RUN_TICKS; t++)
        run.Tick();
    {
        AllocationGuard guard(state, "heap allocation in the worm's tick");
        for (auto _ : state)
            benchmark::DoNotOptimize(run.Tick());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WormTick);

// The head positions of one scripted run, for the tunnel alone.
std::vector<TVector2D_16> HeadPath()
{
    CWormRun run(Game());
    std::vector<TVector2D_16> heads;
    for (int t = 0; t < RUN_TICKS; t++)
        heads.push_back(run.Tick());
    return heads;
}

void BM_TunnelAdvance(benchmark::State& state)
{
    const std::vector<TVector2D_16> heads = HeadPath();
    CWormPath tunnel(&Game());
    size_t next = 0;
    for (const TVector2D_16& head : heads)
    {
        tunnel.AddPoint(head);
        tunnel.AdvancePath();
    }
    {
        AllocationGuard guard(state, "heap allocation in the tunnel's update");
        for (auto _ : state)
        {
            if (next == heads.size())
            {
                tunnel.Clear();
                next = 0;
            }
            tunnel.AddPoint(heads[next++]);
            tunnel.AdvancePath();
            benchmark::DoNotOptimize(tunnel.nodes.GetCount());
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TunnelAdvance);

// 200 nodes on screen at the given zoom (percent).
void BM_TunnelDraw(benchmark::State& state)
{
    CBenchGame& game = Game();
    CWormPath tunnel(&game);
    for (int t = 0; t < 600; t++)
    {
        tunnel.AddPoint(V(9.0 * t - 2000, -40 - (t % 100)));
        tunnel.AdvancePath();
    }
    // The middle node at the middle of the screen.
    const TVector2D_16 centre = tunnel.nodes[100].position;
    game.window.camera.m_nScale = F(state.range(0) / 100.0);
    game.window.camera.m_vZoomCentre = centre;
    game.window.camera.m_vCamera = TVector2D_16(F(240) - centre.x, F(160) + centre.y);
    {
        AllocationGuard guard(state, "heap allocation in the tunnel's draw");
        for (auto _ : state)
            tunnel.Draw(&game.screen);
    }
    state.counters["nodes"] = tunnel.nodes.GetCount();
    state.counters["triangles"] = game.counting.triangles;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TunnelDraw)->Arg(5)->Arg(50)->Arg(100)->Arg(200);

// The worm of the given number of segments at the end of the scripted run,
// the camera on its head, drawn once a frame.
void BM_WormDraw(benchmark::State& state)
{
    CBenchGame& game = Game();
    CWormRun run(game);
    CWorm& worm = run.Worm();
    TVector2D_16 at = V(-1500, -60), heading = V(1, 0);
    worm.InitInPosition(at, heading, int(state.range(0)));
    for (int t = 0; t < RUN_TICKS; t++)
        run.Tick();
    const TVector2D_16 head = worm.position;
    game.window.camera.m_nScale = F(1);
    game.window.camera.m_vZoomCentre = head;
    game.window.camera.m_vCamera = TVector2D_16(F(240) - head.x, F(160) + head.y);
    game.counting.sprites = 0;
    {
        AllocationGuard guard(state, "heap allocation in the worm's draw");
        for (auto _ : state)
            worm.Draw(&game.screen);
    }
    state.counters["sprites"] =
        state.iterations() ? double(game.counting.sprites) / double(state.iterations()) : 0.0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WormDraw)->Arg(10)->Arg(30)->Arg(100);

// The pieces of a worm that burst, drawn while they fly.
void BM_WormDrawExploded(benchmark::State& state)
{
    CBenchGame& game = Game();
    CWormRun run(game);
    CWorm& worm = run.Worm();
    for (int t = 0; t < 100; t++)
        run.Tick();
    worm.StartDestroyedExplosion();
    game.counting.sprites = 0;
    {
        AllocationGuard guard(state, "heap allocation in the pieces' draw");
        for (auto _ : state)
            worm.Draw(&game.screen);
    }
    state.counters["pieces"] =
        state.iterations() ? double(game.counting.sprites) / double(state.iterations()) : 0.0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WormDrawExploded);

} // namespace

BENCHMARK_MAIN();
