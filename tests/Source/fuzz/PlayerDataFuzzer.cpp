// Reads arbitrary bytes as the settings file. Whatever is accepted must
// write back (a file that loads but can never be saved again loses every
// later save) and read again to the very same bytes.
#include "ApplicationData.h"
#include "MemFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

bool Read(CApplicationData& data, const uint8_t* bytes, size_t size)
{
    CMemoryFile file;
    unsigned char* copy = (unsigned char*)malloc(size + 1);
    if (copy == nullptr)
        abort();
    if (size > 0)
        memcpy(copy, bytes, size);
    file.Attach(copy, (int)size);
    data.SetDefaultApplicationData();
    return data.Serialize(&file, false);
}

bool Write(CApplicationData& data, std::vector<uint8_t>& out)
{
    CMemoryFile file;
    if (!file.Create(CBasicApplicationData::SETTINGS_BUFFER_SIZE) || !data.Serialize(&file, true))
        return false;
    out.assign(file.GetBuffer(), file.GetBuffer() + file.GetCurPos());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CApplicationData first;
    if (!Read(first, data, size))
        return 0;
    std::vector<uint8_t> written;
    if (!Write(first, written))
        abort();
    CApplicationData second;
    if (!Read(second, written.data(), written.size()))
        abort();
    std::vector<uint8_t> again;
    if (!Write(second, again) || again != written)
        abort();
    return 0;
}
