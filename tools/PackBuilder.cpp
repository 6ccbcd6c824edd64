// Builds the resource pack from folder trees:
//   pack_builder --output PACK [--exclude NAME]... [--store-all | --deflate-all]
//                [--stored] DIR [[--stored] DIR]...
// Every file under each DIR becomes an entry named by its path inside DIR,
// with backslashes. A tree given after --stored has all its files stored
// (music is streamed from the pack in place and must be stored); files of
// other trees are stored or deflated by their type, or as --store-all or
// --deflate-all say. The pack is rewritten only when its bytes change.
#include "PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Tree
{
    fs::path folder;
    bool stored;
};

enum class Choice
{
    ByType,
    StoreAll,
    DeflateAll
};

bool ReadWholeFile(const fs::path& path, std::vector<unsigned char>* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Fail(const std::string& message)
{
    std::cerr << "pack_builder: " << message << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    std::set<std::string> excluded;
    std::vector<Tree> trees;
    Choice choice = Choice::ByType;
    bool nextStored = false;
    for (int i = 1; i < argc; i++)
    {
        const std::string arg = argv[i];
        if (arg == "--output" && i + 1 < argc)
            output = argv[++i];
        else if (arg == "--exclude" && i + 1 < argc)
            excluded.insert(argv[++i]);
        else if (arg == "--store-all")
            choice = Choice::StoreAll;
        else if (arg == "--deflate-all")
            choice = Choice::DeflateAll;
        else if (arg == "--stored")
            nextStored = true;
        else if (!arg.empty() && arg[0] == '-')
            return Fail("unknown option " + arg);
        else
        {
            trees.push_back(Tree{fs::path(arg), nextStored});
            nextStored = false;
        }
    }
    if (output.empty() || trees.empty())
        return Fail("usage: pack_builder --output PACK [--exclude NAME]... [--store-all|--deflate-all] "
                    "[--stored] DIR...");

    CPackWriter writer;
    for (const Tree& tree : trees)
    {
        std::error_code error;
        if (!fs::is_directory(tree.folder, error))
            return Fail("not a folder: " + tree.folder.string());
        std::vector<std::string> names;
        for (fs::recursive_directory_iterator it(tree.folder, error), end; it != end && !error;
             it.increment(error))
        {
            const std::string leaf = it->path().filename().string();
            // Hidden files (editor leftovers) and excluded names stay out.
            if (!leaf.empty() && leaf[0] == '.')
            {
                if (it->is_directory())
                    it.disable_recursion_pending();
                continue;
            }
            if (excluded.count(leaf) || !it->is_regular_file())
                continue;
            names.push_back(fs::relative(it->path(), tree.folder).generic_string());
        }
        if (error)
            return Fail("cannot walk " + tree.folder.string() + ": " + error.message());
        // Sorted, so the same tree always gives the same pack.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
        {
            std::vector<unsigned char> data;
            if (!ReadWholeFile(tree.folder / name, &data))
                return Fail("cannot read " + (tree.folder / name).string());
            bool stored = tree.stored || choice == Choice::StoreAll ||
                          (choice == Choice::ByType && IsStoredByDefault(name));
            std::string reason;
            if (!writer.AddEntry(name, data, stored, &reason))
                return Fail(reason);
        }
    }

    const std::vector<unsigned char> pack = writer.Build();
    std::vector<unsigned char> existing;
    if (ReadWholeFile(output, &existing) && existing == pack)
        return 0;
    std::error_code ignored;
    if (fs::path(output).has_parent_path())
        fs::create_directories(fs::path(output).parent_path(), ignored);
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write((const char*)pack.data(), (std::streamsize)pack.size());
        out.close();
        if (!out)
            return Fail("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return Fail("cannot replace " + output);
    }
    return 0;
}
