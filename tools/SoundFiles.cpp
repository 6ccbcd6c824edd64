/*
 * Builds sound data in memory and moves whole files to and from disk. The generators turn
 * frequencies, notes or a seed into int16_t samples through one shared clamp, and MakePcmWave
 * packs such samples into a format chunk and a data chunk that MakeRiff joins. No state is kept
 * between calls, so equal arguments give equal samples. Lengths are whole frames, one sample per
 * channel, with the fraction of seconds times rate cut off.
 */
#include "SoundFiles.h"

#include "ByteOrder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace soundfiles
{

namespace
{

const double kPi = 3.14159265358979323846;

// The limits come before the rounding because a value outside 16 bits would not survive the cast:
// 40000.0 becomes 32767, while -0.5 rounds away from zero to -1.
int16_t ClampSample(double v)
{
    if (v > 32767.0)
    {
        return 32767;
    }
    if (v < -32768.0)
    {
        return -32768;
    }
    return int16_t(std::lround(v));
}

} // namespace

std::vector<uint8_t> MakeRiff(const std::vector<Chunk>& chunks, bool padOdd)
{
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& chunk : chunks)
    {
        // The id needs at least four characters, or the range would run past its end; further ones
        // are dropped.
        out.insert(out.end(), chunk.id.begin(), chunk.id.begin() + 4);
        AppendLE32(out, uint32_t(chunk.body.size()));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        if (padOdd && chunk.body.size() % 2 == 1)
        {
            out.push_back(0);
        }
    }
    // The size field, left as zeros until now, counts what follows it. A 16-byte format and 4 data
    // bytes make 12 + 24 + 12 = 48 bytes, so 40 is stored.
    const uint32_t riffSize = uint32_t(out.size() - 8);
    WriteLE32(&out[4], riffSize);
    return out;
}

Chunk FormatChunk(int channels, int rate, int bits, int tag)
{
    Chunk chunk{"fmt ", {}};
    // Bits round up to whole bytes: 16-bit stereo gives 4 bytes a frame, and 12 bits would take 2
    // bytes a sample.
    const int blockAlign = channels * ((bits + 7) / 8);
    AppendLE16(chunk.body, unsigned(tag));
    AppendLE16(chunk.body, unsigned(channels));
    AppendLE32(chunk.body, uint32_t(rate));
    AppendLE32(chunk.body, uint32_t(rate * blockAlign));
    AppendLE16(chunk.body, unsigned(blockAlign));
    AppendLE16(chunk.body, unsigned(bits));
    return chunk;
}

std::vector<uint8_t> MakePcmWave(int rate, int channels, int bits, const std::vector<int16_t>& interleaved)
{
    Chunk data{"data", {}};
    for (int16_t sample : interleaved)
    {
        if (bits == 8)
        {
            // The shift keeps the high byte: -32768 becomes 0, silence 128 and 32767 becomes 255.
            data.body.push_back(uint8_t((sample >> 8) + 128));
        }
        else
        {
            AppendLE16(data.body, uint16_t(sample));
        }
    }
    return MakeRiff({FormatChunk(channels, rate, bits), data});
}

std::vector<int16_t> Sine(double frequency, double seconds, int rate, int channels, double amplitude)
{
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    out.reserve(size_t(frames * channels));
    for (int i = 0; i < frames; i++)
    {
        const double v = amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / rate);
        for (int c = 0; c < channels; c++)
        {
            out.push_back(ClampSample(v));
        }
    }
    return out;
}

std::vector<int16_t> Sweep(double from, double to, double seconds, int rate, double amplitude)
{
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    double phase = 0.0;
    for (int i = 0; i < frames; i++)
    {
        const double t = double(i) / frames;
        // The phase is summed step by step because the frequency changes; multiplying the current
        // frequency by the time would bend the pitch. From 200 to 900 Hz, the halfway step uses
        // 550 Hz.
        phase += 2.0 * kPi * (from + (to - from) * t) / rate;
        const double envelope = 1.0 - t;
        out.push_back(ClampSample(amplitude * envelope * 32767.0 * std::sin(phase)));
    }
    return out;
}

std::vector<int16_t> Noise(double seconds, int rate, double amplitude, uint32_t seed, double decayPerSecond)
{
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    // Zero would stay zero through the shifts and xors below, so seed 0 gives the same noise as
    // seed 1.
    uint32_t state = seed != 0 ? seed : 1;
    double low = 0.0;
    for (int i = 0; i < frames; i++)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double white = (double(state) / 4294967295.0) * 2.0 - 1.0;
        low = low * 0.7 + white * 0.3; // a little darker than white noise
        const double envelope = std::exp(-decayPerSecond * double(i) / rate);
        out.push_back(ClampSample(amplitude * envelope * 32767.0 * low * 2.0));
    }
    return out;
}

std::vector<int16_t> Melody(const std::vector<double>& notes, double noteSeconds, int rate, int channels,
                            double amplitude)
{
    const int noteFrames = int(noteSeconds * rate);
    // At 22050 Hz this is 110 frames. Below 200 Hz it is 0, and then neither ramp branch runs, so
    // nothing is divided by it.
    const int ramp = rate / 200; // 5 ms attack and release: no clicks between notes
    std::vector<int16_t> out;
    for (size_t n = 0; n < notes.size(); n++)
    {
        for (int i = 0; i < noteFrames; i++)
        {
            double envelope = 1.0;
            if (i < ramp)
            {
                envelope = double(i) / ramp;
            }
            else if (i > noteFrames - ramp)
            {
                envelope = double(noteFrames - i) / ramp;
            }
            // A rest still writes its frames as zeros, which keeps the later notes in time.
            double v = 0.0;
            if (notes[n] > 0.0)
            {
                const double t = double(i) / rate;
                v = std::sin(2.0 * kPi * notes[n] * t) + 0.3 * std::sin(4.0 * kPi * notes[n] * t);
            }
            for (int c = 0; c < channels; c++)
            {
                // The second channel a little quieter, so that the two differ.
                const double gain = c == 0 ? 1.0 : 0.6;
                // The two partials sum to at most 1.3, so the division keeps the peak within
                // amplitude.
                out.push_back(ClampSample(amplitude * envelope * gain * 32767.0 * v / 1.3));
            }
        }
    }
    return out;
}

void Mix(std::vector<int16_t>* a, const std::vector<int16_t>& b)
{
    if (a->size() < b.size())
    {
        a->resize(b.size(), 0);
    }
    for (size_t i = 0; i < b.size(); i++)
    {
        (*a)[i] = ClampSample(double((*a)[i]) + double(b[i]));
    }
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and an error while
    // flushing also counts as failure.
    return std::fclose(file) == 0 && ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

} // namespace soundfiles
