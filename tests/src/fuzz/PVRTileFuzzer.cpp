// Reads arbitrary bytes as a PVR tile file and as a tiled-set descriptor:
// header checks, the level list and the software decoder must stay inside
// the bytes they are given.
#include "ByteOrder.h"
#include "MemFile.h"
#include "OGLES_TextureData.h"
#include "PVRTCDecoder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so reads past the end are caught.
    std::vector<uint8_t> file(data, data + size);
    TexLevelData levels[10];
    int count = 0;
    bool alpha = false;
    if (ProcessPVRData(file.data(), file.size(), levels, 10, count, alpha) && count > 0)
    {
        if (count > 10)
            abort();
        for (int i = 0; i < count; ++i)
            if (levels[i].data < file.data() || levels[i].data + levels[i].size > file.data() + file.size())
                abort();
        const uint32_t side = ReadLE32(file.data() + 8);
        const bool is2bpp = (file[16] == 0x0C || file[16] == 0x18);
        if (side >= 8 && side <= 256 && (side & (side - 1)) == 0)
        {
            std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
            PVRTC_DecodeToRGBA(levels[0].data, static_cast<size_t>(levels[0].size), static_cast<int>(side),
                               static_cast<int>(side), is2bpp ? 1 : 0, 0, rgba.data());
        }
    }
    CMemoryFile descriptor;
    void* copy = malloc(size ? size : 1);
    if (size)
        memcpy(copy, data, size);
    descriptor.Attach(copy, static_cast<int>(size));
    TPvrSetDescriptor d;
    PVR_ReadDescriptor(&descriptor, d);
    PVR_IsUsableDescriptor(d);
    return 0;
}
