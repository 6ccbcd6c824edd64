// The world model's list work: one AI actor's perception over 50, 100 and
// 200 dynamic objects once its noticed list has settled, and destroying an
// object watched by N AI actors. Neither may allocate once settled; a run
// that does is reported as an error.
#include "ActorWithAI.h"
#include "AllocationCounter.h"
#include "Source/WorldTestGame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// Notices every third object, as a kind that looks only ahead would.
class CBenchWatcher : public CActorWithAI
{
public:
    explicit CBenchWatcher(CGameBase* game) : CActorWithAI(game) {}
    bool CanNoticeObject(const CDynamicObject* object) const override { return object->variant % 3 == 0; }
    void AnalizeSituation() override {}
};

class AllocationGuard
{
public:
    explicit AllocationGuard(benchmark::State& state) : m_State(state), m_nBefore(AllocationCount()) {}
    ~AllocationGuard()
    {
        if (AllocationCount() != m_nBefore)
            m_State.SkipWithError("heap allocation in settled list work");
    }

private:
    benchmark::State& m_State;
    long m_nBefore;
};

void BM_ObserveSurroundings(benchmark::State& state)
{
    world_test::CWorldTestGame game;
    std::vector<std::unique_ptr<CDynamicObject>> objects;
    CQuandelArray<CDynamicObject*> list(256);
    for (int i = 0; i < state.range(0); i++)
    {
        objects.emplace_back(new CDynamicObject(&game));
        objects.back()->variant = i;
        objects.back()->noticeableKinds = 0x1;
        list.Add(objects.back().get());
    }
    CBenchWatcher watcher(&game);
    watcher.ObserveSurroundings(list);
    {
        AllocationGuard guard(state);
        for (auto _ : state)
            watcher.ObserveSurroundings(list);
    }
    state.counters["noticed"] = watcher.noticedObjects.GetCount();
}
BENCHMARK(BM_ObserveSurroundings)->Arg(50)->Arg(100)->Arg(200);

void BM_DestroyWatchedObject(benchmark::State& state)
{
    world_test::CWorldTestGame game;
    std::vector<std::unique_ptr<CBenchWatcher>> watchers;
    CDynamicObject object(&game);
    object.noticeableKinds = 0x1;
    CQuandelArray<CDynamicObject*> list;
    list.Add(&object);
    for (int i = 0; i < state.range(0); i++)
    {
        watchers.emplace_back(new CBenchWatcher(&game));
        watchers.back()->ObserveSurroundings(list);
    }
    AllocationGuard guard(state);
    for (auto _ : state)
        object.Destroy(false);
}
BENCHMARK(BM_DestroyWatchedObject)->Arg(1)->Arg(10)->Arg(50);

} // namespace

BENCHMARK_MAIN();
