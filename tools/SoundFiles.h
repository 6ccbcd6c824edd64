// Small writers of sound files: RIFF WAVE images chunk by chunk, tones,
// sweeps, noise and melodies. Used by the demo sound maker and by the tests
// that need sound fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundfiles
{

struct Chunk
{
    std::string id; // four characters
    std::vector<uint8_t> body;
};

// "RIFF" size "WAVE" and the chunks in order; an odd body gets no pad byte
// unless padOdd is set.
std::vector<uint8_t> MakeRiff(const std::vector<Chunk>& chunks, bool padOdd = false);
// A 16-byte PCM format body (tag 1 unless given).
Chunk FormatChunk(int channels, int rate, int bits, int tag = 1);
// A plain PCM WAVE: "fmt " at 12, then "data". 8-bit samples are stored as
// unsigned bytes (sample / 256 + 128).
std::vector<uint8_t> MakePcmWave(int rate, int channels, int bits, const std::vector<int16_t>& interleaved);

// Interleaved 16-bit samples. Frequencies in Hz, amplitude 0..1.
std::vector<int16_t> Sine(double frequency, double seconds, int rate, int channels, double amplitude);
std::vector<int16_t> Sweep(double from, double to, double seconds, int rate, double amplitude);
std::vector<int16_t> Noise(double seconds, int rate, double amplitude, uint32_t seed, double decayPerSecond);
// Notes (Hz, 0 for a rest) of equal length, with short attack and release.
std::vector<int16_t> Melody(const std::vector<double>& notes, double noteSeconds, int rate, int channels,
                            double amplitude);
// Adds b into a (sample by sample, clamped); a grows to b's length.
void Mix(std::vector<int16_t>* a, const std::vector<int16_t>& b);

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);

} // namespace soundfiles
