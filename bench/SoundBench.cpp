// Sound hot paths, reported against real time:
//  - the mixer: one output buffer (496 samples, 22.5 ms at 22050 Hz) for 0,
//    1, 8 and 64 voices of several sample kinds, with and without a music
//    stream; "audio_s" per second is the real-time factor;
//  - Ogg decoding through the stream provider beside a bare ov_read loop on
//    the same file, in audio seconds per second;
//  - one callback's duration (p99, max) against the buffer period;
//  - the loader's sound steps: one effect, one music stream.
#include "MemFile.h"
#include "Sound.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "platform/FakeAudio.h"
#include "tools/SoundFiles.h"

#include <benchmark/benchmark.h>
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const double kBufferSeconds = 496.0 / 22050.0;

// An Ogg image made by oggenc (libvorbis cannot share this program with the
// integer decoder), cached per kind.
const std::vector<uint8_t>& OggFixture(int rate, int channels)
{
    static std::map<int, std::vector<uint8_t>> cache;
    std::vector<uint8_t>& bytes = cache[rate * 4 + channels];
    if (bytes.empty())
    {
        std::vector<int16_t> samples;
        for (int i = 0; i < rate * 5; i++)
        {
            for (int c = 0; c < channels; c++)
            {
                samples.push_back(int16_t(8000 * ((i / (40 + 13 * c)) % 2 ? 1 : -1)));
            }
        }
        const std::string base = "/tmp/soundbench_" + std::to_string(getpid());
        soundfiles::WriteFile(base + ".wav", soundfiles::MakePcmWave(rate, channels, 16, samples));
        const std::string command = "oggenc -Q -q 3 -o " + base + ".ogg " + base + ".wav";
        if (std::system(command.c_str()) == 0)
        {
            soundfiles::ReadFile(base + ".ogg", &bytes);
        }
        std::remove((base + ".wav").c_str());
        std::remove((base + ".ogg").c_str());
    }
    return bytes;
}

CMemoryFile* FileOver(const std::vector<uint8_t>& bytes)
{
    CMemoryFile* file = new CMemoryFile();
    void* copy = std::malloc(bytes.size() + 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    file->Attach(copy, int(bytes.size()));
    return file;
}

// Args: voices, sample kind (0 16-bit mono, 1 8-bit mono, 2 16-bit stereo), stream.
void BM_MixOneBuffer(benchmark::State& state)
{
    const int voices = int(state.range(0));
    const int kind = int(state.range(1));
    const bool withStream = state.range(2) != 0;
    FakeAudioBackend backend;
    Sound sound;
    sound.open(22050, 16, false, 1, voices > 8 ? voices : 8);
    const int channels = kind == 2 ? 2 : 1;
    std::vector<uint8_t> image = soundfiles::MakePcmWave(22050, channels, kind == 1 ? 8 : 16,
                                                         soundfiles::Sine(440, 2.0, 22050, channels, 0.2));
    SoundFX fx;
    fx.load(image.data(), int(image.size()));
    fx.loop(true);
    for (int i = 0; i < voices; i++)
    {
        sound.playSFX(&fx);
    }
    std::unique_ptr<CStreamingProviderOGG> stream;
    if (withStream)
    {
        stream.reset(new CStreamingProviderOGG(nullptr));
        stream->LoadStreamFromFile(FileOver(OggFixture(22050, 1)), "bench.ogg");
        sound.playMusicStreamingModule(stream.get(), 128, true, FIXED_FLOAT());
    }
    std::vector<int16_t> buffer(size_t(sound.GetBufferLength() / 2));
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> mix(sound.MixMutex());
        sound.updateModSFX(buffer.data());
        benchmark::DoNotOptimize(buffer.data());
    }
    if (withStream)
    {
        sound.stopMusicStreamingModule(stream.get());
    }
    state.counters["audio_s"] =
        benchmark::Counter(kBufferSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ns_per_sample_voice"] =
        benchmark::Counter(double(state.iterations()) * 496.0 * (voices > 0 ? voices : 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixOneBuffer)
    ->ArgNames({"voices", "kind", "stream"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({8, 0, 0})
    ->Args({64, 0, 0})
    ->Args({8, 1, 0})
    ->Args({8, 2, 0})
    ->Args({64, 2, 0})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({8, 0, 1})
    ->Args({64, 0, 1});

// One callback's duration, as a distribution: 8 looping voices and a short
// looping track, so that refills cross the loop point (ov_raw_seek inside
// the callback) often. p99 and max against the 22.5 ms buffer period.
void BM_CallbackDuration(benchmark::State& state)
{
    FakeAudioBackend backend;
    Sound sound;
    sound.open(22050, 16, false, 1, 8);
    std::vector<uint8_t> image =
        soundfiles::MakePcmWave(22050, 1, 16, soundfiles::Sine(440, 0.5, 22050, 1, 0.2));
    SoundFX fx;
    fx.load(image.data(), int(image.size()));
    fx.loop(true);
    for (int i = 0; i < 8; i++)
    {
        sound.playSFX(&fx);
    }
    CStreamingProviderOGG stream(nullptr);
    stream.LoadStreamFromFile(FileOver(OggFixture(22050, 1)), "bench.ogg");
    sound.playMusicStreamingModule(&stream, 128, true, FIXED_FLOAT());
    std::vector<int16_t> buffer(496);
    std::vector<double> micros;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> mix(sound.MixMutex());
            sound.updateModSFX(buffer.data());
        }
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    sound.stopMusicStreamingModule(&stream);
    std::sort(micros.begin(), micros.end());
    state.counters["p99_us"] = micros[size_t(double(micros.size() - 1) * 0.99)];
    state.counters["max_us"] = micros.back();
    state.counters["budget_us"] = kBufferSeconds * 1e6;
}
BENCHMARK(BM_CallbackDuration)->Iterations(5000);

// Args: rate, channels.
void BM_ProviderDecode(benchmark::State& state)
{
    CStreamingProviderOGG stream(nullptr);
    stream.LoadStreamFromFile(FileOver(OggFixture(int(state.range(0)), int(state.range(1)))), "bench.ogg");
    stream.Start(true);
    std::vector<int16_t> buffer(496);
    for (auto _ : state)
    {
        stream.UpdateBufferAdd(buffer.data(), 496);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["audio_s"] =
        benchmark::Counter(kBufferSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProviderDecode)->ArgNames({"rate", "channels"})->Args({22050, 1})->Args({44100, 2});

// The peer: Tremor alone, 4096 bytes a call, rewinding at the end.
void BM_BareOvRead(benchmark::State& state)
{
    const int rate = int(state.range(0));
    const int channels = int(state.range(1));
    CMemoryFile* file = FileOver(OggFixture(rate, channels));
    OggVorbis_File vorbis;
    std::memset(&vorbis, 0, sizeof(vorbis));
    ov_open_callbacks(file, &vorbis, nullptr, 0, g_OggFileCallbacks);
    char buffer[4096];
    double frames = 0;
    for (auto _ : state)
    {
        int section = 0;
        long got = ov_read(&vorbis, buffer, sizeof(buffer), &section);
        if (got <= 0)
        {
            ov_raw_seek(&vorbis, 0);
        }
        else
        {
            frames += double(got) / (2.0 * channels);
        }
        benchmark::DoNotOptimize(buffer);
    }
    ov_clear(&vorbis);
    delete file;
    state.counters["audio_s"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareOvRead)->ArgNames({"rate", "channels"})->Args({22050, 1})->Args({44100, 2});

// Loader steps: one effect from its image (PCM is used in place, ADPCM is
// decoded), and opening one music stream (ov_open plus the length, which
// seeks to the file's end). Arg: 0 PCM, 1 ADPCM.
void BM_LoadEffect(benchmark::State& state)
{
    std::vector<uint8_t> image =
        soundfiles::MakePcmWave(22050, 1, 16, soundfiles::Sine(300, 1.0, 22050, 1, 0.4));
    if (state.range(0) == 1)
    {
        const std::string base = "/tmp/soundbench_fx_" + std::to_string(getpid());
        soundfiles::WriteFile(base + ".wav", image);
        const std::string command = "sox -V1 " + base + ".wav -e ms-adpcm " + base + "_a.wav";
        image.clear();
        if (std::system(command.c_str()) == 0)
        {
            soundfiles::ReadFile(base + "_a.wav", &image);
        }
        std::remove((base + ".wav").c_str());
        std::remove((base + "_a.wav").c_str());
    }
    for (auto _ : state)
    {
        SoundFX fx;
        benchmark::DoNotOptimize(fx.load(image.data(), int(image.size())));
    }
}
BENCHMARK(BM_LoadEffect)->ArgName("adpcm")->Arg(0)->Arg(1);

void BM_LoadStream(benchmark::State& state)
{
    const std::vector<uint8_t>& ogg = OggFixture(22050, 1);
    for (auto _ : state)
    {
        CStreamingProviderOGG stream(nullptr);
        benchmark::DoNotOptimize(stream.LoadStreamFromFile(FileOver(ogg), "bench.ogg"));
    }
}
BENCHMARK(BM_LoadStream);

} // namespace

BENCHMARK_MAIN();
