/*
 * Tests the pack builder at two levels: the command-line program run through the shell, and
 * CPackWriter called directly. The finished archives are read back by a Python script, so an error
 * shared by the project's own writer and reader cannot hide. Each listed line carries the name,
 * method, size and contents in hex, which lets one comparison check order, naming, compression
 * choice and data.
 */
#include "PackWriter.h"
#include "src/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Two lower-case digits per byte, so "x" becomes "78". The loop variable is unsigned because a
// negative char would index outside the digit table.
std::string Hex(const std::string& text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// The entries as Python's zipfile sees them, one "name method size hex" line
// each; empty when Python rejects the archive.
std::vector<std::string> ListWithPython(const std::string& pack)
{
    const std::string command =
        std::string(PYTHON3_EXECUTABLE) + " " + TEST_SOURCE_DIR + "/tests/tools/check_pack.py " + pack;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string text;
    char buffer[4096];
    size_t got;
    // The pipe is drained to its end before pclose, so the script can finish writing before its
    // exit status is collected.
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    // A failing script discards even the lines already read, so a partly valid archive never looks
    // like a short list.
    if (pclose(pipe) != 0)
        return std::vector<std::string>();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Returns the status from std::system, so compare it only with 0. The shell handles the arguments,
// which is what makes a redirection in them work.
int RunBuilder(const std::string& arguments)
{
    return std::system((std::string(PACK_BUILDER_PATH) + " " + arguments).c_str());
}

// Deflate shrinks this text easily, so an entry stored with it was stored by rule, not for want of
// a gain.
const std::string kRepetitive(400, 'a');

TEST(PackBuilder, PacksEveryTreeWithBackslashNamesAndTheRightMethods)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "data/ui/iphone");
    std::filesystem::create_directories(folder / "data/.git");
    std::filesystem::create_directories(folder / "music");
    WriteBytes(folder / "data/ui/iphone/styles.txt", BytesOf(kRepetitive));
    WriteBytes(folder / "data/song.ogg", BytesOf(kRepetitive));
    // Three ways to be left out: this name through --exclude, the next two because a file or
    // folder name starts with a dot, with no option given.
    WriteBytes(folder / "data/CMakeLists.txt", BytesOf("left out"));
    WriteBytes(folder / "data/.hidden.swp", BytesOf("left out"));
    WriteBytes(folder / "data/.git/config", BytesOf("left out"));
    WriteBytes(folder / "music/theme.txt", BytesOf(kRepetitive));

    // The test does not create "out"; the builder has to.
    const std::string pack = folder / "out/_game_iphone.pak";
    ASSERT_EQ(0, RunBuilder("--output " + pack + " --exclude CMakeLists.txt " + (folder / "data") +
                            " --stored " + (folder / "music")));
    // Names are relative to each tree's root, and trees follow in command-line order. Method 0 is
    // stored, 8 is deflated: "song.ogg" is stored for its type, "theme.txt" because --stored
    // applies to its tree.
    const std::vector<std::string> expected = {
        "song.ogg\t0\t400\t" + Hex(kRepetitive),
        "ui\\iphone\\styles.txt\t8\t400\t" + Hex(kRepetitive),
        "theme.txt\t0\t400\t" + Hex(kRepetitive),
    };
    EXPECT_EQ(expected, ListWithPython(pack));
}

TEST(PackBuilder, LeavesAnUnchangedPackUntouchedAndRefusesDuplicates)
{
    ScratchFolder folder;
    std::filesystem::create_directories(folder / "a");
    std::filesystem::create_directories(folder / "b");
    WriteBytes(folder / "a/x.txt", BytesOf("one"));
    WriteBytes(folder / "b/x.txt", BytesOf("two"));
    const std::string pack = folder / "p.pak";
    ASSERT_EQ(0, RunBuilder("--output " + pack + " " + (folder / "a")));
    const auto firstTime = std::filesystem::last_write_time(pack);
    const Bytes first = ReadBytes(pack);
    ASSERT_EQ(0, RunBuilder("--output " + pack + " " + (folder / "a")));
    // Equal bytes alone would not show a rewrite with the same contents; the unchanged time does.
    EXPECT_EQ(firstTime, std::filesystem::last_write_time(pack));
    EXPECT_EQ(first, ReadBytes(pack));
    // Both trees yield the name "x.txt". The run must fail and leave the earlier pack as it was.
    EXPECT_NE(0,
              RunBuilder("--output " + pack + " " + (folder / "a") + " " + (folder / "b") + " 2>/dev/null"));
    EXPECT_EQ(first, ReadBytes(pack));
}

TEST(PackWriter, StoresWhenDeflatingDoesNotHelpAndRefusesLongNames)
{
    CPackWriter writer;
    std::string error;
    EXPECT_TRUE(writer.AddEntry("tiny.txt", BytesOf("x"), false, &error));
    // The three refusals are a name of 128 characters, an empty name and a repeated name. None may
    // leave a trace: the listing below has one entry, still holding "x".
    EXPECT_FALSE(writer.AddEntry(std::string(128, 'n'), BytesOf("x"), false, &error));
    EXPECT_FALSE(writer.AddEntry("", BytesOf("x"), false, &error));
    EXPECT_FALSE(writer.AddEntry("tiny.txt", BytesOf("y"), false, &error));
    ScratchFolder folder;
    WriteBytes(folder / "p.pak", writer.Build());
    EXPECT_EQ(std::vector<std::string>{"tiny.txt\t0\t1\t78"}, ListWithPython(folder / "p.pak"));
}

// The upper-case ".OGG" shows that the extension is compared without regard to case.
TEST(PackWriter, DefaultChoiceStoresSoundsAndPictures)
{
    struct Case
    {
        const char* name;
        bool stored;
    };
    const Case cases[] = {{"Sound\\theme.OGG", true}, {"Sound\\bite1.wav", true}, {"i_iphone\\a.png", true},
                          {"i_iphone\\b.jpg", true},  {"ui\\styles.txt", false},  {"Effects\\x.pfd", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.stored, IsStoredByDefault(c.name)) << c.name;
}

} // namespace
