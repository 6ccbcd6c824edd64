// The file layer's hot paths, each beside a plain peer in the same run:
// pack lookup by name (beside a hash map), whole-entry reads of stored and
// deflated entries (beside memcpy and zlib's uncompress of the same bytes)
// and parser throughput (beside a bare line split).
#include "MemFile.h"
#include "PackWriter.h"
#include "ParseUtils.h"
#include "QuandelRecordFile.h"
#include "ZipElementFile.h"
#include "iPhoneFile.h"
#include "iPhoneZipFileReader.h"
#include "src/FileTestGame.h"
#include "src/FileTestSupport.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

const int kPackEntries = 5000;
// One mebibyte, or exactly 256 blocks of 4096 bytes, the size the streaming benchmarks read in. It
// is also the byte count they report for each round.
const int kEntryBytes = 1 << 20;

// The number at the end keeps the names distinct, while i % 40 spreads them over 40 folders: 41
// gives i_iphone\level1\sprite_41.png.
std::string EntryName(int i)
{
    return "i_iphone\\level" + std::to_string(i % 40) + "\\sprite_" + std::to_string(i) + ".png";
}

// The fixed seed gives the same bytes on every run, so results stay comparable. Compressible data
// repeats a 16-character phrase, with the lowest bit flipped in about one byte of four ('t', 0x74,
// becomes 'u', 0x75), so deflate finds matches but not one endless repeat. The other kind is plain
// random bytes, which hardly shrink.
Bytes SomeData(int n, bool compressible)
{
    std::mt19937 random(1234);
    Bytes bytes((size_t)n);
    for (int i = 0; i < n; i++)
        bytes[(size_t)i] = compressible ? (unsigned char)("tunnel rex data "[i % 16] ^ (random() % 4 == 0))
                                        : (unsigned char)random();
    return bytes;
}

// One pack on disk for the whole run: 5000 small entries and two large
// ones, one stored and one deflated.
struct BenchPack
{
    // The order matters: the pack has to be on disk before UsePack opens it. The third argument of
    // AddEntry chooses storing (true) or deflating (false). The small entries' contents are mere
    // filler, since the lookups use just their names.
    BenchPack() : game(folder.Path())
    {
        CPackWriter writer;
        for (int i = 0; i < kPackEntries; i++)
            writer.AddEntry(EntryName(i), Bytes(16, (unsigned char)i), true, nullptr);
        stored = SomeData(kEntryBytes, false);
        deflatable = SomeData(kEntryBytes, true);
        writer.AddEntry("big_stored.bin", stored, true, nullptr);
        writer.AddEntry("big_deflated.txt", deflatable, false, nullptr);
        WriteBytes(folder / "_game_iphone.pak", writer.Build());
        game.UsePack(folder / "_game_iphone.pak");
        for (int i = 0; i < kPackEntries; i++)
            peer[EntryName(i)] = i;
    }
    // Must stay declared before game: members are built in this order, and game's constructor
    // takes folder.Path(). On destruction the game also goes first, while its folder still exists.
    ScratchFolder folder;
    CFileTestGame game;
    Bytes stored;
    Bytes deflatable;
    // Holds the same 5000 small names as the pack, without the two large entries.
    std::unordered_map<std::string, int> peer;
};

// The pack is built on the first call and shared from then on, so a run that filters out its users
// never pays for it.
BenchPack& Pack()
{
    static BenchPack pack;
    return pack;
}

// Picks 1024 names in random order, repeats possible. The fixed seed gives the pack and the hash
// map the same sequence, and the count is a power of two so that callers can wrap with & 1023. A
// miss is a real name plus ".missing", so it differs from an existing one only at its end.
std::vector<std::string> LookupNames(bool hits)
{
    std::vector<std::string> names;
    std::mt19937 random(99);
    for (int i = 0; i < 1024; i++)
    {
        const int k = (int)(random() % kPackEntries);
        names.push_back(hits ? EntryName(k) : EntryName(k) + ".missing");
    }
    return names;
}

void BM_PackLookup(benchmark::State& state)
{
    CiPhoneZipFileReader* reader = Pack().game.m_pZipReader;
    const std::vector<std::string> names = LookupNames(state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state)
    {
        int index = -1;
        // The names were built before the loop, so string building is not timed. The mask takes k
        // from 1023 back to 0.
        benchmark::DoNotOptimize(reader->IndexFromName(names[k++ & 1023].c_str(), &index));
    }
    state.SetLabel(state.range(0) ? "hits" : "misses");
}
BENCHMARK(BM_PackLookup)->Arg(1)->Arg(0);

void BM_PeerHashMapLookup(benchmark::State& state)
{
    const std::vector<std::string> names = LookupNames(state.range(0) != 0);
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pack().peer.find(names[k++ & 1023]));
    state.SetLabel(state.range(0) ? "hits" : "misses");
}
BENCHMARK(BM_PeerHashMapLookup)->Arg(1)->Arg(0);

// The whole path a loader takes: lookup, allocation and the read.
void BM_MemoryFileOpenFromPack(benchmark::State& state)
{
    const std::string path = Pack().folder / (state.range(0) ? "big_deflated.txt" : "big_stored.bin");
    for (auto _ : state)
    {
        // A new object each round, so its cleanup is part of the measured time as well.
        CMemoryFile file;
        benchmark::DoNotOptimize(file.Open(&Pack().game, path.c_str(), FILE_MODE_READ));
    }
    // Counts unpacked bytes for both kinds, so the stored and deflated rates can be compared
    // directly.
    state.SetBytesProcessed((int64_t)state.iterations() * kEntryBytes);
    state.SetLabel(state.range(0) ? "deflated" : "stored");
}
BENCHMARK(BM_MemoryFileOpenFromPack)->Arg(0)->Arg(1);

void BM_PeerMemcpy(benchmark::State& state)
{
    Bytes out((size_t)kEntryBytes);
    for (auto _ : state)
    {
        memcpy(out.data(), Pack().stored.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntryBytes);
}
BENCHMARK(BM_PeerMemcpy);

void BM_PeerZlibUncompress(benchmark::State& state)
{
    // compressBound is the worst case for this input, so compress2 cannot run out of room.
    Bytes packed(compressBound(kEntryBytes));
    uLongf packedSize = (uLongf)packed.size();
    compress2(packed.data(), &packedSize, Pack().deflatable.data(), kEntryBytes, 9);
    Bytes out((size_t)kEntryBytes);
    for (auto _ : state)
    {
        // uncompress reads this as the room available and overwrites it with the length produced,
        // so it is set again each round.
        uLongf outSize = (uLongf)out.size();
        benchmark::DoNotOptimize(uncompress(out.data(), &outSize, packed.data(), packedSize));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntryBytes);
}
BENCHMARK(BM_PeerZlibUncompress);

// Music streams read stored entries in place, about 4 KB a call.
void BM_ElementFileStream(benchmark::State& state)
{
    const std::string path = Pack().folder / "big_stored.bin";
    std::vector<unsigned char> buffer(4096);
    for (auto _ : state)
    {
        CZipElementFile file;
        file.Open(&Pack().game, path.c_str(), FILE_MODE_READ);
        // Ends at the first read that returns zero or less; with full blocks that is the 257th
        // call.
        while (file.ReadData(buffer.data(), (int)buffer.size()) > 0)
        {
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntryBytes);
}
BENCHMARK(BM_ElementFileStream);

void BM_PeerFreadStream(benchmark::State& state)
{
    // Reads the first mebibyte of the pack file itself, whatever entries lie there. The pack is
    // larger than that, since the stored entry alone fills a mebibyte, so the fixed count of 256
    // reads stays inside it.
    const std::string path = Pack().folder / "_game_iphone.pak";
    std::vector<unsigned char> buffer(4096);
    for (auto _ : state)
    {
        FILE* file = fopen(path.c_str(), "rb");
        for (int left = kEntryBytes; left > 0; left -= 4096)
            benchmark::DoNotOptimize(fread(buffer.data(), 1, buffer.size(), file));
        fclose(file);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * kEntryBytes);
}
BENCHMARK(BM_PeerFreadStream);

// A checkpoint written during play: the store holds 60 records of 20 to
// 100 KB and is rewritten whole, safely, on every write.
void BM_CheckpointWrite(benchmark::State& state)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    CQuandelStorage storage(&game);
    const std::string path = folder / "saveresume.dat";
    storage.SetPathAndCRC(path.c_str(), nullptr);
    int64_t total = 0;
    for (int key = 0; key < 60; key++)
    {
        CMemoryFile record;
        // Multiplying before dividing keeps the steps even in whole numbers: key 0 gives 20000,
        // key 31 gives 62033 and key 59 gives 100000.
        const int size = 20000 + key * 80000 / 59;
        record.Create((unsigned int)size);
        // Leaves the position at the end, as writing the whole record would, without filling in
        // any content.
        record.Seek(size, FILE_SEEK_START);
        storage.WriteRecord(key, &record, CommonString("Level Save"));
        total += size;
    }
    CMemoryFile checkpoint;
    checkpoint.Create(60000);
    checkpoint.Seek(60000, FILE_SEEK_START);
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.WriteRecord(31, &checkpoint, CommonString("Level Save")));
    state.SetBytesProcessed((int64_t)state.iterations() * total);
}
BENCHMARK(BM_CheckpointWrite)->Unit(benchmark::kMillisecond);

void BM_CheckpointRead(benchmark::State& state)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    CQuandelStorage storage(&game);
    const std::string path = folder / "saveresume.dat";
    storage.SetPathAndCRC(path.c_str(), nullptr);
    for (int key = 0; key < 60; key++)
    {
        CMemoryFile record;
        record.Create(60000);
        record.Seek(60000, FILE_SEEK_START);
        storage.WriteRecord(key, &record, CommonString("Level Save"));
    }
    // The caller owns the returned record; without the delete, each round would leak one.
    for (auto _ : state)
        delete storage.ReadRecord(31);
}
BENCHMARK(BM_CheckpointRead)->Unit(benchmark::kMillisecond);

// The same bytes written plainly: one file, synced and renamed into place.
void BM_PeerSyncedRewrite(benchmark::State& state)
{
    ScratchFolder folder;
    // 60 records of 60000 bytes make 3.6 million, about the total in BM_CheckpointWrite, whose
    // sizes average 60000.
    const Bytes bytes((size_t)(60 * 60000), 0x5A);
    const std::string path = folder / "plain.dat";
    // The temporary file sits in the same folder as its target, so the rename stays within one
    // file system.
    const std::string temporary = path + "2";
    for (auto _ : state)
    {
        CiPhoneFile file;
        file.Open(nullptr, temporary.c_str(), FILE_MODE_WRITE | FILE_MODE_CREATE);
        file.WriteData(bytes.data(), (int)bytes.size());
        benchmark::DoNotOptimize(CommitTemporaryFile(&file, true, temporary.c_str(), path.c_str()));
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_PeerSyncedRewrite)->Unit(benchmark::kMillisecond);

// Saving the settings on entering the background.
void BM_SettingsSave(benchmark::State& state)
{
    ScratchFolder folder;
    CFileTestGame game(folder.Path());
    // Done once ahead of the loop, so that only saving is timed.
    game.LoadOrCreateDefaultAppData();
    for (auto _ : state)
        benchmark::DoNotOptimize(game.SaveAppData());
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond);

// A layout-like text of about 3 MB: properties, lists, comments.
const std::string& LayoutText()
{
    static const std::string text = []
    {
        std::string t;
        // The shift binds tighter than the comparison, so the limit is 3 * 2^20 = 3145728 bytes.
        // It is tested between groups of five lines, so the text runs slightly past it and ends
        // with a newline.
        for (int i = 0; t.size() < 3u << 20; i++)
        {
            t += "// widget " + std::to_string(i) + "\n";
            t += "  id = \"btn_item_" + std::to_string(i) + "\"\n";
            t += "  pos: " + std::to_string(i % 480) + ", " + std::to_string(i % 320) + ", 1.5\n";
            t += "  image = i_iphone\\ui\\button_" + std::to_string(i % 17) + " // the face\n";
            // A bare name with neither '=' nor ':', so the parser also meets a line without a
            // value.
            t += "  acn_OnPress\n";
        }
        return t;
    }();
    return text;
}

void BM_ParseLayout(benchmark::State& state)
{
    const std::string& text = LayoutText();
    int64_t lines = 0;
    for (auto _ : state)
    {
        CMemoryFile file;
        // Each round attaches a fresh copy, so the shared text is never handed to a file object.
        // The copying falls inside the timed loop.
        void* copy = malloc(text.size());
        memcpy(copy, text.data(), text.size());
        file.Attach(copy, (int)text.size());
        CommonStringRS<50> line, key, value;
        while (Parser::GetNextLine(&file, line))
        {
            Parser::ReadPropertyFromString(line, key, value);
            lines++;
        }
    }
    // lines already adds up over all rounds, so it is not multiplied by the iterations as the
    // bytes are.
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseLayout)->Unit(benchmark::kMillisecond);

void BM_PeerLineSplit(benchmark::State& state)
{
    const std::string& text = LayoutText();
    int64_t lines = 0;
    for (auto _ : state)
    {
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end)
        {
            // memchr returns null when no newline is left, and the line then runs to the end:
            // "ab\ncd" gives "ab", then "cd".
            const char* next = (const char*)memchr(p, '\n', (size_t)(end - p));
            // Copying each line into a string makes the peer pay for one per line.
            std::string line(p, next ? next : end);
            benchmark::DoNotOptimize(line);
            lines++;
            p = next ? next + 1 : end;
        }
    }
    state.SetItemsProcessed(lines);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_PeerLineSplit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
