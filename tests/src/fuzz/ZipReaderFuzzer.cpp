// Feeds arbitrary bytes to the pack reader as an archive: indexing, lookups,
// whole-entry reads and element files must never read or write out of
// bounds, whatever the directory and headers claim.
#include "MemFile.h"
#include "ZipElementFile.h"
#include "iPhoneZipFileReader.h"
#include "src/FileTestGame.h"
#include "src/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFolder() + "fuzz.pak";
    WriteFuzzFile(path, data, size);
    CFileTestGame game(FuzzFolder());
    game.m_pZipReader = new CiPhoneZipFileReader(&game);
    if (game.m_pZipReader->Init(path.c_str()) != 1)
        return 0;
    CiPhoneZipFileReader* reader = game.m_pZipReader;
    long count = 0;
    reader->get_FilesCount(&count);
    for (int i = 0; i < count && i < 64; i++)
    {
        char name[256];
        memset(name, 0xFF, sizeof(name));
        if (reader->get_FileName(i, name) != 1)
            abort();
        // The name ends at the last NUL; a name holding NUL bytes cannot be
        // asked for by its full text.
        size_t nameLength = sizeof(name) - 1;
        while (name[nameLength] != 0)
            nameLength--;
        int index = -1;
        const int found = reader->IndexFromName(name, &index);
        const bool askable = strlen(name) == nameLength;
        if (askable && (found != 1 || index > i))
            abort();
        long length = 0;
        if (reader->get_FileLength(i, &length) == 1)
        {
            // A checked length is bounded by the archive (deflate's ratio).
            if (length < 0 || (size_t)length > size * 1032 + 1032)
                abort();
            std::vector<unsigned char> out((size_t)length + 1);
            reader->ReadFile(i, out.data());
        }
        long offset = 0;
        reader->ReadFileOffset(i, &offset);

        // Opening by name gives the first entry of that name, which for a
        // name held twice is an earlier one with a length of its own.
        long namedLength = length;
        if (askable && index != i && reader->get_FileLength(index, &namedLength) != 1)
            namedLength = -1;
        const std::string entryPath = FuzzFolder() + name;
        CMemoryFile whole;
        if (whole.Open(&game, entryPath.c_str(), FILE_MODE_READ) && whole.GetSize() != namedLength)
            abort();
        CZipElementFile element;
        if (element.Open(&game, entryPath.c_str(), FILE_MODE_READ))
        {
            unsigned char buffer[512];
            element.Seek(-22, FILE_SEEK_END);
            if (element.ReadData(buffer, sizeof(buffer)) > 22)
                abort();
            element.Seek(0, FILE_SEEK_START);
            while (element.ReadData(buffer, sizeof(buffer)) > 0)
            {
            }
            if (element.GetCurPos() != element.GetSize())
                abort();
        }
    }
    return 0;
}
