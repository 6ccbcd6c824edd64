// Layout parsing: each demo layout file and a generated file of several
// thousand lines, read warm (from a buffer already in memory) and cold
// (from the resource pack, inflating the entry), each beside a peer that
// only does the part under it: splitting the lines, or opening the entry.
// Every heap allocation of the run is counted (malloc and friends are
// wrapped at link time), and reported per parse.
#include "AllocationCounter.h"
#include "BWidget.h"
#include "MemFile.h"
#include "ParseUtils.h"
#include "src/Widgets/LayoutTestSupport.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const char* const kDemoFiles[] = {"ui_main.txt", "ui_screens.txt", "ui_gameplay.txt", "dorvan_main.txt"};
const char* const kGeneratedFile = "generated.txt";

std::string ReadDemoFile(const std::string& name)
{
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/data/ui/iphone/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// 100 dialogs of 8 children, their 800 buttons and 100 actions: about 7000
// lines, a few of them longer than the parser's inline 50 characters.
std::string GeneratedLayout()
{
    std::ostringstream out;
    out << "// generated\n";
    for (int d = 0; d < 100; d++)
    {
        out << "dialog = \"dlg_gen_" << d << "\"\n  background = \"bg_gen\"\n";
        for (int c = 0; c < 8; c++)
            out << "  child = \"btn_gen_" << d << "_" << c << "\"\n    position = centered, " << c * 30
                << "\n  end\n";
        out << "end\n";
        for (int c = 0; c < 8; c++)
            out << "button = \"btn_gen_" << d << "_" << c << "\"\n  set = \"btn_wide\"\n  caption = \"Button "
                << c << " of the generated dialog number " << d << "\"\n  style = \"st_button\"\nend\n";
        out << "action = \"acn_gen_" << d << "\"\n  createV2 = \"dlg_gen_" << d
            << "\", 0, 0, center, center, center, center, 1, 0, 0.3, 1, 0.3\nend\n";
    }
    return out.str();
}

std::string TextOf(const std::string& name)
{
    return name == kGeneratedFile ? GeneratedLayout() : ReadDemoFile(name);
}

// The demo files and the generated one in a pack of their own (deflated).
struct LayoutPack
{
    LayoutPack() : game(folder.Path())
    {
        std::vector<std::pair<std::string, std::string>> files;
        for (const char* name : kDemoFiles)
            files.push_back({name, ReadDemoFile(name)});
        files.push_back({kGeneratedFile, GeneratedLayout()});
        ok = game.UseLayoutFiles(files);
    }
    ScratchFolder folder;
    CLayoutTestGame game;
    bool ok = false;
};

LayoutPack& Pack()
{
    static LayoutPack pack;
    return pack;
}

void ReportAllocations(benchmark::State& state, long before)
{
    state.counters["allocs_per_parse"] =
        benchmark::Counter(double(AllocationCount() - before) / double(state.iterations()));
}

void BM_ParseWarm(benchmark::State& state, std::string name)
{
    const std::string text = TextOf(name);
    std::unique_ptr<CMemoryFile> file = TextFile(text);
    const long before = AllocationCount();
    for (auto _ : state)
    {
        CTemplateReader reader;
        reader.ReadTemplate(file.get());
        benchmark::DoNotOptimize(reader.m_pTemplate);
        delete reader.m_pTemplate;
    }
    ReportAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Peer: only the line splitting every text data file goes through.
void BM_SplitLinesOnly(benchmark::State& state, std::string name)
{
    const std::string text = TextOf(name);
    std::unique_ptr<CMemoryFile> file = TextFile(text);
    const long before = AllocationCount();
    for (auto _ : state)
    {
        file->Seek(0, FILE_SEEK_START);
        TLayoutString line, key, value;
        int lines = 0;
        while (Parser::GetNextLine(file.get(), line))
        {
            Parser::ReadPropertyFromString(line, key, value);
            lines++;
        }
        benchmark::DoNotOptimize(lines);
    }
    ReportAllocations(state, before);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ParseFromPack(benchmark::State& state, std::string name)
{
    LayoutPack& pack = Pack();
    if (!pack.ok)
    {
        state.SkipWithError("no pack");
        return;
    }
    const long before = AllocationCount();
    for (auto _ : state)
    {
        CTemplateReader reader;
        TTemplate* t = reader.ReadTemplate(&pack.game, CommonString(name.c_str()));
        benchmark::DoNotOptimize(t);
        delete t;
    }
    ReportAllocations(state, before);
}

// Peer: finding and inflating the entry, nothing parsed.
void BM_OpenFromPackOnly(benchmark::State& state, std::string name)
{
    LayoutPack& pack = Pack();
    if (!pack.ok)
    {
        state.SkipWithError("no pack");
        return;
    }
    const CommonString path = pack.game.GetUIDirectory() + CommonString(name.c_str());
    const long before = AllocationCount();
    for (auto _ : state)
    {
        CMemoryFile file;
        benchmark::DoNotOptimize(file.Open(&pack.game, path.GetDataConst(), FILE_MODE_READ));
        file.Close();
    }
    ReportAllocations(state, before);
}

void RegisterAll()
{
    std::vector<std::string> names(std::begin(kDemoFiles), std::end(kDemoFiles));
    names.push_back(kGeneratedFile);
    for (const std::string& name : names)
    {
        benchmark::RegisterBenchmark(("ParseWarm/" + name).c_str(), BM_ParseWarm, name);
        benchmark::RegisterBenchmark(("SplitLinesOnly/" + name).c_str(), BM_SplitLinesOnly, name);
        benchmark::RegisterBenchmark(("ParseFromPack/" + name).c_str(), BM_ParseFromPack, name);
        benchmark::RegisterBenchmark(("OpenFromPackOnly/" + name).c_str(), BM_OpenFromPackOnly, name);
    }
}

} // namespace

int main(int argc, char** argv)
{
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
