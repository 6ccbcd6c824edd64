// Writes the player data fuzz target's seeds: make_player_data_seeds FOLDER
#include "PlayerDataFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The parent folders are made first because ofstream does not create them. Binary mode keeps the
// bytes unchanged, and trunc replaces an earlier seed of the same name.
void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_player_data_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    CPlayerFileWriter::TProfile ann;
    ann.name = "Ann";
    ann.id = 0;
    ann.unlocked = {"level1", "level2", "level3"};
    // Bob starts as a copy of ann, so both have the same unlocked levels and differ in name and
    // id.
    CPlayerFileWriter::TProfile bob = ann;
    bob.name = "ABCDEFGHIJK";
    bob.id = 4;
    // Only the version changes between v1.opt, v2.opt and v3.opt.
    for (int version = 1; version <= 3; version++)
        Write(folder / ("v" + std::to_string(version) + ".opt"),
              CPlayerFileWriter::File(version, 2, 1, {ann, bob}, {"level1", "survival1"}));
    Write(folder / "empty.opt", CPlayerFileWriter::File(3, 0, -1, {}, {}));
    return 0;
}
