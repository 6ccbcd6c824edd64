// Writes the small seed corpora of the file layer's fuzz targets:
//   fuzz_seeds CORPUS_FOLDER
// (one sub-folder per target, named like the target).
#include "ByteOrder.h"
#include "PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

typedef std::vector<unsigned char> Bytes;

// An ofstream does not create folders, so the target's sub-folder is made first. Truncating lets a
// second run replace older seeds.
void Write(const std::filesystem::path& path, const Bytes& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
        return 1;
    }
    const std::filesystem::path root(argv[1]);

    CPackWriter pack;
    pack.AddEntry("ui/styles.txt", Text(std::string(300, 's') + "\nfont: \"FontBig\"\n"), false, nullptr);
    pack.AddEntry("Sound/music.ogg", Bytes(200, 0x4F), true, nullptr);
    // The names here and below give the same value when each character is added to sixteen times
    // the one before: 97*16+98 = 98*16+82 = 1650.
    pack.AddEntry("ab", Text("pair one"), true, nullptr);
    pack.AddEntry("bR", Text("pair two"), false, nullptr);
    Write(root / "zip_reader_fuzzer" / "pack", pack.Build());
    // A name held twice, with entries of different lengths: the writer
    // refuses that, so the second name is changed afterwards.
    CPackWriter twice;
    twice.AddEntry("dup.txt", Text("first"), true, nullptr);
    twice.AddEntry("dux.txt", Text("second entry"), true, nullptr);
    Bytes twiceBytes = twice.Build();
    const std::string other = "dux.txt";
    // Every copy of the name in the archive has to change, so the search resumes one byte after
    // each match. Both names have seven characters, so no offset or length moves.
    for (auto at = twiceBytes.begin();
         (at = std::search(at, twiceBytes.end(), other.begin(), other.end())) != twiceBytes.end(); at++)
        at[2] = 'p';
    Write(root / "zip_reader_fuzzer" / "duplicate-name", twiceBytes);
    CPackWriter empty;
    Write(root / "zip_reader_fuzzer" / "empty", empty.Build());

    // The last text ends in 22 digits, more than 64 bits can hold.
    const char* texts[] = {
        "// a layout\nroot_startmenu\n{\n  id = \"btn_play\" // why\n  pos: 10, 20 , -3.5\n}\nend\n",
        "key = 12:30\r\nx:\r\n:5\r\n\"a:b\" c\n.5 5. 1.2.3 -0.05\n/\n",
        "a/\nb/c//d\n\t  \"x, y\",z,,  w\n9999999999999999999999\n",
    };
    int n = 0;
    for (const char* text : texts)
        Write(root / "parser_fuzzer" / ("text" + std::to_string(n++)), Text(text));

    // The count (2) comes first, then a data length and an offset for each record: 4 bytes at 20,
    // 3 bytes at 42. Each record holds a number, its tag's length, the tag and the data. The first
    // fills 4+4+10+4 = 22 bytes, which puts the second at 42; that one has an empty tag.
    Bytes records;
    AppendLE32(records, 2);
    AppendLE32(records, 4);
    AppendLE32(records, 20);
    AppendLE32(records, 3);
    AppendLE32(records, 20 + 8 + 10 + 4);
    AppendLE32(records, 5);
    AppendLE32(records, 10);
    const std::string tag = "Level Save";
    records.insert(records.end(), tag.begin(), tag.end());
    records.insert(records.end(), {'A', 'B', 'C', 'D'});
    AppendLE32(records, 1206);
    AppendLE32(records, 0);
    records.insert(records.end(), {'x', 'y', 'z'});
    Write(root / "record_file_fuzzer" / "two", records);
    // A count of zero with no table after it.
    Write(root / "record_file_fuzzer" / "empty", Bytes{0, 0, 0, 0});
    return 0;
}
