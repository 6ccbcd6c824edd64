// Opens arbitrary bytes as the record file, reads every record, then writes
// a new key and rewrites one already there: a damaged file must be left
// exactly as it was, an intact one must keep its records, gain the new one
// and give back the rewritten one.
#include "MemFile.h"
#include "QuandelRecordFile.h"
#include "src/FileTestGame.h"
#include "src/fuzz/FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{

std::vector<unsigned char> ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFolder() + "saveresume.dat";
    WriteFuzzFile(path, data, size);
    CFileTestGame game(FuzzFolder());

    std::vector<int> keys;
    bool intact;
    {
        QuandelRecordSet set(&game);
        intact = set.OpenFile(path.c_str()) == 1;
        for (int i = 0; i < set.m_nCount; i++)
        {
            keys.push_back(set.m_pRecords[i]->m_nKey);
            free(set.ReadRecordData(i));
        }
    }

    CQuandelStorage storage(&game);
    storage.SetPathAndCRC(path.c_str(), nullptr);
    CMemoryFile record;
    record.Create(8);
    record.WriteData("fuzzdata", 8);
    const int written = storage.WriteRecord(0x7FFF1234, &record, CommonString("Level Save"));
    if (!intact)
    {
        const std::vector<unsigned char> after = ReadWhole(path);
        if (written || after.size() != size || (size > 0 && memcmp(after.data(), data, size) != 0))
            abort();
        return 0;
    }
    if (!written && keys.size() < 99)
        abort();
    if (written)
    {
        std::unique_ptr<CMemoryFile> back(storage.ReadRecord(0x7FFF1234));
        if (!back || back->GetSize() != 8 || memcmp(back->GetBuffer(), "fuzzdata", 8) != 0)
            abort();
        for (int key : keys)
        {
            std::unique_ptr<CMemoryFile> kept(storage.ReadRecord(key));
            if (!kept)
                abort();
        }
    }
    if (!keys.empty())
    {
        CMemoryFile again;
        again.Create(8);
        again.WriteData("rewrite!", 8);
        if (!storage.WriteRecord(keys.back(), &again, CommonString("Level Save")))
            abort();
        std::unique_ptr<CMemoryFile> back(storage.ReadRecord(keys.back()));
        if (!back || back->GetSize() != 8 || memcmp(back->GetBuffer(), "rewrite!", 8) != 0)
            abort();
    }
    return 0;
}
