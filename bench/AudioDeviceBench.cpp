// The audio queue's rebuild (every return to the window, every release of
// the music slider) beside a bare pause and resume of an SDL device, and
// beside what a rebuild cost when it closed and reopened the device and SDL
// audio. Runs on SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
#include "platform/AudioQueue.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace
{

const AudioStreamFormat kFormat = {22050, 1, 16};
const uint32_t kBufferBytes = 992;

void Refill(void*, IAudioQueue* queue, AudioQueueBuffer* buffer)
{
    std::memset(buffer->audioData, 0, buffer->dataSize);
    queue->EnqueueBuffer(buffer);
}

void SDLCALL Silence(void*, Uint8* stream, int length)
{
    std::memset(stream, 0, size_t(length));
}

SDL_AudioDeviceID OpenBareDevice()
{
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kFormat.sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(kFormat.channels);
    want.samples = 512;
    want.callback = &Silence;
    SDL_AudioSpec have;
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// What a rebuild did before the device was kept: close the device and SDL
// audio, start both again.
void BM_ReopenDeviceAndSdlAudio(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (auto _ : state)
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        {
            state.SkipWithError("no SDL audio");
            return;
        }
        SDL_AudioDeviceID device = OpenBareDevice();
        if (device == 0)
        {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            state.SkipWithError("no SDL audio device");
            return;
        }
        SDL_PauseAudioDevice(device, 0);
        SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}
BENCHMARK(BM_ReopenDeviceAndSdlAudio)->Unit(benchmark::kMillisecond);

// The peer: pausing and resuming an open device.
void BM_BarePauseResumePair(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        state.SkipWithError("no SDL audio");
        return;
    }
    SDL_AudioDeviceID device = OpenBareDevice();
    if (device == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        state.SkipWithError("no SDL audio device");
        return;
    }
    SDL_PauseAudioDevice(device, 0);
    for (auto _ : state)
    {
        SDL_PauseAudioDevice(device, 1);
        SDL_PauseAudioDevice(device, 0);
    }
    SDL_CloseAudioDevice(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
BENCHMARK(BM_BarePauseResumePair)->Unit(benchmark::kMicrosecond);

// The rebuild as the sound engine does it: dispose of the playing queue,
// make a new one of the same format with its two buffers, start it.
void BM_QueueRebuild(benchmark::State& state)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    IAudioQueue* queue = Audio_NewSdlOutput(kFormat, &Refill, nullptr);
    if (queue == nullptr)
    {
        state.SkipWithError("no SDL audio device");
        return;
    }
    const int opensBefore = Audio_GetDeviceStats().opens;
    for (auto _ : state)
    {
        delete queue;
        queue = Audio_NewSdlOutput(kFormat, &Refill, nullptr);
        for (int i = 0; i < 2; i++)
        {
            AudioQueueBuffer* buffer = nullptr;
            queue->AllocateBuffer(kBufferBytes, &buffer);
            buffer->dataSize = kBufferBytes;
            queue->EnqueueBuffer(buffer);
        }
        queue->Start();
    }
    delete queue;
    // The device is opened once, before the loop: none of the rebuilds opens it.
    state.counters["rebuild_opens"] = double(Audio_GetDeviceStats().opens - opensBefore);
    Audio_Shutdown();
}
BENCHMARK(BM_QueueRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
