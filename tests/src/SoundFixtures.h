// Helpers shared by the sound tests: engine files over bytes, a whole-file
// reference decode through Tremor, and pitch measurement.
#pragma once

#include "MemFile.h"
#include "StreamingProviderOGG.h"
#include "tools/SoundFiles.h"

#include <tremor/ivorbisfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace soundtest
{

// A memory file holding a copy of the bytes (the file owns the copy).
inline CMemoryFile* FileOver(const std::vector<uint8_t>& bytes)
{
    CMemoryFile* file = new CMemoryFile();
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty())
    {
        std::memcpy(copy, bytes.data(), bytes.size());
    }
    file->Attach(copy, int(bytes.size()));
    return file;
}

// Every sample of an Ogg Vorbis image, interleaved, as ov_read gives them.
inline std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& ogg, int* channels = nullptr)
{
    CMemoryFile* file = FileOver(ogg);
    OggVorbis_File vorbis;
    std::memset(&vorbis, 0, sizeof(vorbis));
    std::vector<int16_t> out;
    if (ov_open_callbacks(file, &vorbis, nullptr, 0, g_OggFileCallbacks) == 0)
    {
        if (channels != nullptr)
        {
            *channels = ov_info(&vorbis, -1)->channels;
        }
        char buffer[4096];
        int section = 0;
        long got;
        while ((got = ov_read(&vorbis, buffer, sizeof(buffer), &section)) != 0)
        {
            if (got > 0)
            {
                const size_t at = out.size();
                out.resize(at + size_t(got) / 2);
                std::memcpy(out.data() + at, buffer, size_t(got));
            }
        }
    }
    ov_clear(&vorbis);
    delete file;
    return out;
}

inline std::vector<int16_t> LeftChannel(const std::vector<int16_t>& interleaved, int channels)
{
    std::vector<int16_t> left;
    for (size_t i = 0; i < interleaved.size(); i += size_t(channels))
    {
        left.push_back(interleaved[i]);
    }
    return left;
}

// Encodes through oggenc (vorbis-tools): libvorbis cannot be linked beside
// the integer decoder. Empty when the encoder is missing or fails.
inline std::vector<uint8_t> OggOf(const std::vector<int16_t>& samples, int rate, int channels)
{
    static int counter = 0;
    const std::string base = std::string(TEST_BUILD_DIR) + "/oggfixture_" + std::to_string(getpid()) + "_" +
                             std::to_string(counter++);
    const std::string wav = base + ".wav";
    const std::string ogg = base + ".ogg";
    std::vector<uint8_t> bytes;
    if (soundfiles::WriteFile(wav, soundfiles::MakePcmWave(rate, channels, 16, samples)))
    {
        const std::string command = "oggenc -Q -q 4 -s 1234 -o " + ogg + " " + wav;
        if (std::system(command.c_str()) == 0)
        {
            soundfiles::ReadFile(ogg, &bytes);
        }
    }
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
    return bytes;
}

// Frequency from upward zero crossings over samples at rate.
inline double MeasureFrequency(const std::vector<int16_t>& samples, int rate)
{
    int crossings = 0;
    int first = -1;
    int last = -1;
    for (size_t i = 1; i < samples.size(); i++)
    {
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            if (first < 0)
            {
                first = int(i);
            }
            last = int(i);
            crossings++;
        }
    }
    if (crossings < 2)
    {
        return 0.0;
    }
    return double(crossings - 1) * rate / double(last - first);
}

inline double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
    {
        sum += double(s) * s;
    }
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// Pulls count output samples from a provider in refills of the output's size.
inline std::vector<int16_t> Pull(CStreamingProvider& stream, int count, int refill = 496)
{
    std::vector<int16_t> out(size_t(count), 0);
    for (int at = 0; at < count; at += refill)
    {
        stream.UpdateBufferAdd(out.data() + at, count - at < refill ? count - at : refill);
    }
    return out;
}

} // namespace soundtest
