// Collision geometry: ns per intersection call for each pair of shape kinds
// (rectangle, turned rectangle, circle, 24-gon, 200-vertex polygon), the
// single-object tests, and point-in-polygon on 200 and 500 vertices. The
// pairs are placed a little apart, so the edge loops run to their end. A run
// that allocates on the heap inside a timed loop is reported as an error.
#include "AllocationCounter.h"
#include "ObjectWithShape.h"
#include "Source/WorldTestGame.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using world_test::F;
using world_test::V;

// The values index kKindNames and are passed as benchmark arguments. Polygon500 stands after
// Polygon200 so that the ranges ending at Polygon200 leave it out; KindCount sizes the name table
// and is no shape.
enum Kind
{
    Rectangle,
    TurnedRectangle,
    Circle,
    Polygon24,
    Polygon200,
    Polygon500,
    KindCount
};

// Must keep the order of Kind, since the labels are looked up by the enum value.
const char* const kKindNames[KindCount] = {"rectangle", "turned_rectangle", "circle",
                                           "polygon24", "polygon200",       "polygon500"};

// A star-shaped outline of n vertices and radius about r: concave, so the
// point test cannot take shortcuts.
std::vector<TVector2D_16> Star(int n, double r)
{
    std::vector<TVector2D_16> points;
    for (int i = 0; i < n; i++)
    {
        // The minus sign runs the outline clockwise with y up, the same sense as the box in Make.
        const double a = -2.0 * 3.14159265358979 * i / n;
        // Odd vertices are pulled in to 0.9 r. For r = 10 the outline starts at (10, 0) and the
        // next vertex lies at radius 9. An even n keeps long and short vertices alternating across
        // the closing edge too.
        const double radius = i % 2 ? r * 0.9 : r;
        points.push_back(V(radius * std::cos(a), radius * std::sin(a)));
    }
    return points;
}

// Builds one object of about radius 10 around its own origin and places it at the given position.
// The caller owns the result. KindCount would return an object that was given no shape.
std::unique_ptr<CObjectWithShape> Make(CGameBase* game, Kind kind, TVector2D_16 position)
{
    std::unique_ptr<CObjectWithShape> object(new CObjectWithShape(game));
    const TVector2D_16 box[] = {V(-10, 10), V(10, 10), V(10, -10), V(-10, -10)};
    std::vector<TVector2D_16> points;
    switch (kind)
    {
    case Rectangle:
        object->SetShape(box, 4);
        break;
    case TurnedRectangle:
        object->SetShape(box, 4);
        object->SetShapeAngle(F(30));
        break;
    case Circle:
        object->SetShape(F(10));
        break;
    case Polygon24:
        points = Star(24, 10);
        object->SetShape(points.data(), 24);
        // This kind is turned as well, so the 24-gon cases include the cost of an angle while the
        // 200-vertex one starts unturned.
        object->SetShapeAngle(F(10));
        break;
    case Polygon200:
    case Polygon500:
        points = Star(kind == Polygon200 ? 200 : 500, 10);
        object->SetShape(points.data(), static_cast<int>(points.size()));
        break;
    case KindCount:
        break;
    }
    object->position = position;
    return object;
}

// One game serves all the objects here; it is built on first use and outlives them.
world_test::CWorldTestGame& Game()
{
    static world_test::CWorldTestGame game;
    return game;
}

// Counts allocations over the timed loop and refuses a run that made any.
class AllocationGuard
{
public:
    // Create it as the last step before the timed loop, after Make and SetLabel, so that their
    // allocations fall before the starting count.
    explicit AllocationGuard(benchmark::State& state) : m_State(state), m_nBefore(AllocationCount()) {}
    ~AllocationGuard()
    {
        // The difference is taken before the counter is stored, so memory used by the report
        // itself is not counted. Being declared after the shapes, the guard is also destroyed
        // before they are freed.
        const long made = AllocationCount() - m_nBefore;
        m_State.counters["allocs"] = double(made);
        if (made != 0)
            m_State.SkipWithError("heap allocation in the collision geometry");
    }

private:
    // Held by reference, so the guard must not outlive the benchmark function's state.
    benchmark::State& m_State;
    long m_nBefore;
};

void BM_IntersectsObject(benchmark::State& state)
{
    // The arguments arrive as plain integers and are cast back to Kind. For two circles of radius
    // 10 the offset (25, 3) is a distance of about 25.2 against a combined reach of 20.
    const Kind a = Kind(state.range(0)), b = Kind(state.range(1));
    std::unique_ptr<CObjectWithShape> first = Make(&Game(), a, V(0, 0));
    // Apart by a little more than both reach: a miss that runs every loop.
    std::unique_ptr<CObjectWithShape> second = Make(&Game(), b, V(25, 3));
    state.SetLabel(std::string(kKindNames[a]) + "/" + kKindNames[b]);
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(first->IntersectsObject(second.get()));
}

// Starts b at a, so a pair is measured in one order only: 5 + 4 + 3 + 2 + 1 = 15 cases.
void ObjectPairs(benchmark::internal::Benchmark* bench)
{
    for (int a = Rectangle; a <= Polygon200; a++)
        for (int b = a; b <= Polygon200; b++)
            bench->Args({a, b});
}
BENCHMARK(BM_IntersectsObject)->Apply(ObjectPairs);

void BM_IntersectsAABB(benchmark::State& state)
{
    std::unique_ptr<CObjectWithShape> object = Make(&Game(), Kind(state.range(0)), V(0, 0));
    state.SetLabel(kKindNames[state.range(0)]);
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->IntersectsAABB(V(14, 3), F(2), F(2)));
}
// DenseRange includes both ends, which gives the five kinds from Rectangle to Polygon200.
BENCHMARK(BM_IntersectsAABB)->DenseRange(Rectangle, Polygon200);

void BM_IntersectsCircle(benchmark::State& state)
{
    std::unique_ptr<CObjectWithShape> object = Make(&Game(), Kind(state.range(0)), V(0, 0));
    state.SetLabel(kKindNames[state.range(0)]);
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->IntersectsCircle(V(14, 3), F(2)));
}
BENCHMARK(BM_IntersectsCircle)->DenseRange(Rectangle, Polygon200);

void BM_IntersectsSection(benchmark::State& state)
{
    std::unique_ptr<CObjectWithShape> object = Make(&Game(), Kind(state.range(0)), V(0, 0));
    state.SetLabel(kKindNames[state.range(0)]);
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->IntersectsSection(V(14, 3), V(2, 1)));
}
BENCHMARK(BM_IntersectsSection)->DenseRange(Rectangle, Polygon200);

// The point (3, 2) is about 3.6 from the centre while the outline never comes nearer than 9, so
// this measures a hit, with or without the turn.
void BM_IsPointInObject(benchmark::State& state)
{
    std::unique_ptr<CObjectWithShape> object = Make(&Game(), Kind(state.range(0)), V(0, 0));
    // The second argument is a flag: nonzero turns the shape by 25 before timing and adds the word
    // to the label.
    if (state.range(1))
        object->SetShapeAngle(F(25));
    state.SetLabel(std::string(kKindNames[state.range(0)]) + (state.range(1) ? " turned" : ""));
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->IsPointInObject(V(3, 2)));
}
BENCHMARK(BM_IsPointInObject)
    ->Args({Polygon200, 0})
    ->Args({Polygon200, 1})
    ->Args({Polygon500, 0})
    ->Args({Polygon500, 1});

void BM_GetBoundingRect(benchmark::State& state)
{
    std::unique_ptr<CObjectWithShape> object = Make(&Game(), Kind(state.range(0)), V(0, 0));
    // Turned for every kind, so the rectangle and the polygon cannot be answered from their
    // unturned extents.
    object->SetShapeAngle(F(25));
    state.SetLabel(std::string(kKindNames[state.range(0)]) + " turned");
    AllocationGuard guard(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(object->GetBoundingRect());
}
BENCHMARK(BM_GetBoundingRect)->Arg(Rectangle)->Arg(Circle)->Arg(Polygon200);

} // namespace

BENCHMARK_MAIN();
