// Screen building and the per-frame widget work, each beside a peer:
// building a root that reads its layout file every time against one whose
// template comes from the game's cache, and a dialog's tick and draw
// against the bare blits of the same pictures.
#include "XCachedTemplateRoot.h"
#include "src/Widgets/WidgetTestSupport.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace
{

constexpr int kChildren = 40;

// One page of kChildren widgets, and many sections no page names, as the
// real files have.
std::string GeneratedLayout()
{
    std::ostringstream out;
    out << "root = \"root_bench\"\n  child = \"dlg_page\"\n  end\nend\n";
    out << "dialog = \"dlg_page\"\n  size = 480, 320\n";
    for (int i = 0; i < kChildren; i++)
        out << "  child = \"w" << i << "\"\n    position = " << (i % 8) * 60 << ", " << (i / 8) * 60
            << "\n  end\n";
    out << "end\n";
    for (int i = 0; i < kChildren; i++)
        out << (i % 2 ? "button" : "image") << " = \"w" << i << "\"\n  set = \"pic\"\nend\n";
    for (int i = 0; i < 200; i++)
        out << "text = \"unused" << i << "\"\n  caption = \"Some caption " << i << "\"\nend\n";
    return out.str();
}

struct BenchGame
{
    BenchGame()
    {
        game.AddSet("pic", {{40, 40}, {40, 40}, {40, 40}});
        game.WriteLayout("bench.txt", GeneratedLayout());
    }
    CWidgetTestGame game;
};

template <class TRootClass> void BuildRoot(benchmark::State& state)
{
    BenchGame b;
    for (auto _ : state)
    {
        TRootClass* root = new TRootClass(&b.game);
        benchmark::DoNotOptimize(root->InitRoot(CommonString("bench.txt"), "root_bench"));
        b.game.RemoveChild(root);
        delete root;
    }
    state.counters["file_opens_per_build"] =
        benchmark::Counter(double(b.game.m_Opens["bench.txt"]) / double(state.iterations()));
}

void BM_InitRoot_ReadsTheFile(benchmark::State& state)
{
    BuildRoot<XRoot>(state);
}
BENCHMARK(BM_InitRoot_ReadsTheFile);

void BM_InitRoot_FromTheCache(benchmark::State& state)
{
    BuildRoot<XCachedTemplateRoot>(state);
}
BENCHMARK(BM_InitRoot_FromTheCache);

void BM_Frame_DialogTickAndDraw(benchmark::State& state)
{
    BenchGame b;
    XCachedTemplateRoot* root = new XCachedTemplateRoot(&b.game);
    if (!root->InitRoot(CommonString("bench.txt"), "root_bench"))
        state.SkipWithError("the layout did not build");
    for (auto _ : state)
    {
        root->RunProcess();
        root->Draw();
        b.game.m_Draws.clear();
    }
    b.game.RemoveChild(root);
    delete root;
}
BENCHMARK(BM_Frame_DialogTickAndDraw);

// The peer: only the blits the dialog's frame makes.
void BM_Frame_BareBlits(benchmark::State& state)
{
    BenchGame b;
    CSpriteSet* set = b.game.m_pManager->GetSpriteSetNamed("pic");
    for (auto _ : state)
    {
        for (int i = 0; i < kChildren; i++)
            set->frames[0]->Draw(b.game.m_pScreenBitmap, (i % 8) * 60, (i / 8) * 60, 0, 0, 0, 0);
        b.game.m_Draws.clear();
    }
}
BENCHMARK(BM_Frame_BareBlits);

} // namespace

BENCHMARK_MAIN();
