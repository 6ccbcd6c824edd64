// Feeds arbitrary bytes to the sound loaders: the effect loader, the WAVE
// stream and the Ogg stream. Nothing may read outside the image, and a
// damaged stream must end its refills instead of spinning.
#include "MemFile.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

CMemoryFile* FileOver(const uint8_t* data, size_t size)
{
    CMemoryFile* file = new CMemoryFile();
    void* copy = std::malloc(size > 0 ? size : 1);
    if (size > 0)
    {
        std::memcpy(copy, data, size);
    }
    file->Attach(copy, int(size));
    return file;
}

void Drain(CStreamingProvider& stream)
{
    std::vector<short> buffer(496, 0);
    stream.Start(true);
    for (int i = 0; i < 16 && stream.IsPlaying(); i++)
    {
        stream.UpdateBufferAdd(buffer.data(), int(buffer.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so that any read past the image is caught.
    std::vector<uint8_t> image(data, data + size);
    SoundFX fx;
    if (fx.load(image.empty() ? nullptr : image.data(), int(image.size())) == 1 && fx.m_pData != nullptr)
    {
        // Every frame the mixer may index must be inside the sample data.
        const size_t samples = size_t(fx.m_nLength) * size_t(fx.m_nChannels);
        long sum = 0;
        for (size_t i = 0; i < samples; i++)
        {
            sum += fx.m_b8Bit ? static_cast<const uint8_t*>(fx.m_pData)[i]
                              : static_cast<const int16_t*>(fx.m_pData)[i];
        }
        if (sum == 0x7FFFFFFF)
            std::abort(); // keeps the reads
    }

    CStreamingProviderWAV wave(nullptr);
    if (wave.LoadStreamFromFile(FileOver(data, size), "fuzz.wav") == 1)
        Drain(wave);
    CStreamingProviderOGG ogg(nullptr);
    if (ogg.LoadStreamFromFile(FileOver(data, size), "fuzz.ogg") == 1)
        Drain(ogg);
    return 0;
}
