/*
 * Plays 16-bit sound from open() to close(). open() fixes the format, creates the voices and lets
 * CreateQueue() mix two buffers ahead before the queue starts. From then on each played buffer
 * comes back through Sound_BufferCallback and is refilled by updateModSFX(). The play and stop
 * calls only change voices or the stream list, and the next mix picks that up. Suspending ends the
 * refilling; resume() builds a new queue while voices and streams carry on from where they were.
 */
#include "Sound.h"

#include "SoundData.h"
#include "StreamingProviderOGG.h"
#include "platform/AudioQueue.h"

#include <cstring>

namespace
{

// Shortest-sample search for voice stealing starts here, so that when every
// sample is at least this long the first effect voice is taken.
const uint64_t kStealSearchStart = (uint64_t(1) << 28) - 1;

} // namespace

Sound::Sound()
    : m_nRate(22050), m_nBits(16), m_bStereo(false), m_nBytesPerFrame(2), m_nBufferLength(0),
      m_pBuffer(nullptr), m_pQueue(nullptr), m_pQueueBuffers{nullptr, nullptr}, m_pSession(nullptr),
      m_pModChannels(nullptr), m_nNumModChannels(0), m_pSFXChannels(nullptr), m_nNumSFXChannels(0),
      m_nModMasterVolume(64), m_nSFXMasterVolume(64), m_Streams(1), m_nMusicVolume(0), m_bMusicOn(false),
      m_bOpened(false), m_bSuspended(false), m_bInterrupted(false)
{
}

Sound::~Sound()
{
    close();
}

// Returns 1 once sound is running, and 0 when a step fails or the output is already open.
// Unsupported rates fall back to 22050, and the voice counts are clamped to 1..3 and 8..64.
int Sound::open(int rate, int bits, bool stereo, int trackerVoices, int effectVoices)
{
    if (m_bOpened)
    {
        return 0;
    }
    m_nRate = (rate == 11025 || rate == 22050 || rate == 44100) ? rate : 22050;
    m_nBits = 16;
    (void)bits; // the queue takes 16-bit samples only
    m_bStereo = stereo;
    m_nBytesPerFrame = stereo ? 4 : 2;

    m_nNumModChannels = trackerVoices <= 0 ? 1 : (trackerVoices > 3 ? 3 : trackerVoices);
    m_nNumSFXChannels = effectVoices < 8 ? 8 : (effectVoices > 64 ? 64 : effectVoices);
    m_pModChannels = new ModChannel[m_nNumModChannels];
    m_pSFXChannels = new SFXChannel[m_nNumSFXChannels];
    m_nModMasterVolume = 64;
    m_nSFXMasterVolume = 64;
    for (int i = 0; i < m_nNumModChannels; i++)
    {
        // Voices hold a pointer to the shared level, but use it only when their volume() is
        // called; changing the level alone does not alter a voice.
        m_pModChannels[i].m_pMasterVolume = &m_nModMasterVolume;
    }
    for (int i = 0; i < m_nNumSFXChannels; i++)
    {
        m_pSFXChannels[i].m_pMasterVolume = &m_nSFXMasterVolume;
    }

    // 22.5 ms of sound, rounded up to a multiple of 8 bytes.
    m_nBufferLength = ((m_nRate * m_nBytesPerFrame * 135) / 6000 + 7) & ~7;

    // For 22050 Hz mono the length above is 22050 * 2 * 135 / 6000 = 992 bytes, already a multiple
    // of 8; for 44100 Hz stereo it is 3969, rounded up to 3976. Either way a buffer holds whole
    // frames of 2 or 4 bytes.
    m_pSession = Audio_GetBackend()->Session();
    m_pSession->Initialize(&Sound_InterruptionListener, this);
    m_nMusicVolume = 0;
    m_bMusicOn = false;
    {
        std::lock_guard<std::mutex> state(m_StateMutex);
        if (!m_bInterrupted && !m_bSuspended)
        {
            for (int i = 0; i < 2; i++)
            {
                m_pSession->SetProperty(kAudioSessionProperty_AudioCategory,
                                        kAudioSessionCategory_UserInterfaceSoundEffects);
                m_pSession->SetActive(true);
            }
        }
    }

    // The voices, rate and buffer length must be in place by now, because CreateQueue already
    // mixes with them.
    if (CreateQueue() == kAudioQueueOk)
    {
        m_pQueue->SetVolume(1.0f);
        if (m_pQueue->Start() == kAudioQueueOk)
        {
            m_bOpened = true;
            return 1;
        }
    }
    // The queue goes first: its callback reads the voices that FreeChannels deletes.
    DisposeQueue();
    FreeChannels();
    return 0;
}

// Creates the queue and fills both buffers, but leaves starting it to the caller. On an error the
// half-built queue stays in m_pQueue for a later DisposeQueue.
int Sound::CreateQueue()
{
    const AudioStreamFormat format = {m_nRate, m_bStereo ? 2 : 1, m_nBits};
    m_pQueue = Audio_GetBackend()->NewOutput(format, &Sound_BufferCallback, this);
    if (m_pQueue == nullptr)
    {
        return kAudioQueueError;
    }
    for (int i = 0; i < 2; i++)
    {
        m_pQueueBuffers[i] = nullptr;
        if (m_pQueue->AllocateBuffer(uint32_t(m_nBufferLength), &m_pQueueBuffers[i]) != kAudioQueueOk)
        {
            return kAudioQueueError;
        }
        m_pQueueBuffers[i]->dataSize = uint32_t(m_nBufferLength);
        {
            // The lock is taken for each buffer separately. When resume() calls this it already
            // holds the state mutex, which fits the order of state before mix.
            std::lock_guard<std::mutex> mix(m_MixMutex);
            updateModSFX(m_pQueueBuffers[i]->audioData);
        }
        m_pQueue->EnqueueBuffer(m_pQueueBuffers[i]);
    }
    return kAudioQueueOk;
}

// Callers that can race the mixer hold the mix lock.
void Sound::FreeChannels()
{
    delete[] m_pModChannels;
    delete[] m_pSFXChannels;
    m_pModChannels = nullptr;
    m_pSFXChannels = nullptr;
    // With the counts at 0, the voice loops do nothing and channel() finds no voice instead of
    // indexing a null array.
    m_nNumModChannels = 0;
    m_nNumSFXChannels = 0;
}

void Sound::DisposeQueue()
{
    // Disposing stops the queue at once; no callback runs after this.
    delete m_pQueue;
    m_pQueue = nullptr;
    m_pQueueBuffers[0] = m_pQueueBuffers[1] = nullptr;
}

// Closing an output that is not open also returns 1. The stream list is left as it is.
int Sound::close()
{
    if (!m_bOpened)
    {
        return 1;
    }
    if (m_pQueue != nullptr)
    {
        m_pQueue->Stop();
    }
    // Done before taking the mix lock: a callback in progress needs that lock to finish, so
    // holding it while the queue is torn down could leave each side waiting for the other.
    DisposeQueue();
    std::lock_guard<std::mutex> mix(m_MixMutex);
    FreeChannels();
    m_bOpened = false;
    return 1;
}

// m_bInterrupted is a plain bool and needs the lock; m_bSuspended is atomic because the callback
// reads it without the state mutex.
bool Sound::IsInterrupted() const
{
    std::lock_guard<std::mutex> state(m_StateMutex);
    return m_bInterrupted;
}

void Sound::suspend()
{
    std::lock_guard<std::mutex> state(m_StateMutex);
    if (m_bInterrupted)
    {
        // During an interruption only the wish is recorded; the queue was already paused when the
        // interruption began.
        m_bSuspended = true;
        return;
    }
    if (!m_bSuspended)
    {
        m_bSuspended = true;
        if (m_pQueue != nullptr)
        {
            m_pQueue->Pause();
        }
    }
}

void Sound::ApplySessionCategory()
{
    // The playback category is asked for only with music on and a nonzero music volume. The
    // effects category is requested last in both cases.
    if (m_bMusicOn && m_nMusicVolume != 0)
    {
        m_pSession->SetProperty(kAudioSessionProperty_AudioCategory, kAudioSessionCategory_MediaPlayback);
        m_pSession->SetActive(true);
    }
    m_pSession->SetProperty(kAudioSessionProperty_AudioCategory,
                            kAudioSessionCategory_UserInterfaceSoundEffects);
    m_pSession->SetActive(true);
}

void Sound::resume()
{
    if (!m_bOpened)
    {
        return;
    }
    std::lock_guard<std::mutex> state(m_StateMutex);
    // An interruption still in force wins: the suspended flag stays set, and the end of the
    // interruption calls resume() again.
    if (m_bInterrupted || !m_bSuspended)
    {
        return;
    }
    // Cleared before the new queue starts, since onBufferPlayed would otherwise drop its first
    // buffers unfilled and the queue would run dry.
    m_bSuspended = false;
    // The queue is always rebuilt, never just un-paused.
    if (m_pQueue != nullptr)
    {
        m_pQueue->Stop();
    }
    ApplySessionCategory();
    // The state mutex is held while the old queue goes away. That cannot block a callback in
    // progress, which takes only the mix mutex.
    DisposeQueue();
    if (CreateQueue() != kAudioQueueOk)
    {
        return; // silent until the next resume that works
    }
    if (m_pQueue->Start() == kAudioSessionNotInitialized)
    {
        // The session may have been lost meanwhile; it is activated again and the start is tried
        // once more.
        ApplySessionCategory();
        m_pQueue->Start();
    }
}

void Sound::onInterruption(int state)
{
    if (state == kAudioSessionBeginInterruption)
    {
        if (m_bOpened)
        {
            // Called before the interrupted flag is set, because suspend() skips the pause once it
            // sees that flag. It also locks the state mutex itself, so it has to run outside the
            // lock taken below.
            suspend();
        }
        std::lock_guard<std::mutex> hold(m_StateMutex);
        m_bInterrupted = true;
    }
    else if (state == kAudioSessionEndInterruption)
    {
        {
            // The inner block releases the mutex before resume() locks it again; a std::mutex must
            // not be locked twice by one thread. The flag has to be down first or resume() would
            // return at once.
            std::lock_guard<std::mutex> hold(m_StateMutex);
            m_bInterrupted = false;
        }
        resume();
    }
}

void Sound::onBufferPlayed(IAudioQueue* queue, AudioQueueBuffer* buffer)
{
    if (m_bSuspended)
    {
        return; // not refilled: the queue runs dry and falls silent
    }
    buffer->dataSize = uint32_t(m_nBufferLength);
    {
        std::lock_guard<std::mutex> mix(m_MixMutex);
        updateModSFX(buffer->audioData);
    }
    queue->EnqueueBuffer(buffer);
}

void Sound_BufferCallback(void* userData, IAudioQueue* queue, AudioQueueBuffer* buffer)
{
    static_cast<Sound*>(userData)->onBufferPlayed(queue, buffer);
}

void Sound_InterruptionListener(void* userData, int state)
{
    static_cast<Sound*>(userData)->onInterruption(state);
}

// Tracker voices take the first numbers and effect voices follow: with 1 and 8 of them, 0 is the
// tracker voice, 1 to 8 are effects and 9 gives null. It takes no lock, so stopChannel can call it
// while holding the mix mutex.
Channel* Sound::channel(int n)
{
    if (n < 0)
    {
        return nullptr;
    }
    if (n < m_nNumModChannels)
    {
        return &m_pModChannels[n];
    }
    if (n < m_nNumModChannels + m_nNumSFXChannels)
    {
        return &m_pSFXChannels[n - m_nNumModChannels];
    }
    return nullptr;
}

// Starts the sample on the first stopped effect voice, or takes over a busy one. The result is a
// voice number for channel() and stopChannel(), or -1 when nothing can be played.
int Sound::playSFX(SoundFX* sample)
{
    if (!m_bOpened || sample == nullptr || sample->m_pData == nullptr)
    {
        return -1;
    }
    std::lock_guard<std::mutex> mix(m_MixMutex);
    int chosen = -1;
    for (int i = 0; i < m_nNumSFXChannels; i++)
    {
        if (m_pSFXChannels[i].m_bStopped)
        {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
    {
        chosen = 0;
        uint64_t shortest = kStealSearchStart;
        for (int i = 0; i < m_nNumSFXChannels; i++)
        {
            // Compares whole sample lengths, not what is left to play. The strict comparison gives
            // ties to the lowest voice.
            if (m_pSFXChannels[i].m_nEnd < shortest)
            {
                shortest = m_pSFXChannels[i].m_nEnd;
                chosen = i;
            }
        }
    }
    SFXChannel& voice = m_pSFXChannels[chosen];
    voice.m_pData = sample->m_pData;
    voice.m_nBaseRate = sample->m_nRate;
    voice.m_nCurrentRate = sample->m_nRate;
    voice.m_bRateChanged = true;
    // Needs m_nBaseRate set above, from which it works out the current rate.
    voice.speed(sample->m_nSpeed);
    voice.m_nPosition = 0;
    // Frames become 24.8 fixed point: 1000 frames end at 256000. The 64-bit product keeps long
    // samples from overflowing.
    voice.m_nEnd = uint64_t(sample->m_nLength) * 256;
    voice.m_bLoop = sample->m_bLoop;
    voice.pan(unsigned(sample->m_nPan));
    voice.m_b8Bit = sample->m_b8Bit;
    voice.m_nChannels = sample->m_nChannels;
    voice.volume(unsigned(sample->m_nVolume));
    voice.play();
    return m_nNumModChannels + chosen;
}

void Sound::stopSFX()
{
    if (!m_bOpened)
    {
        return;
    }
    std::lock_guard<std::mutex> mix(m_MixMutex);
    for (int i = 0; i < m_nNumSFXChannels; i++)
    {
        m_pSFXChannels[i].stop();
    }
}

void Sound::stopChannel(int n)
{
    if (!m_bOpened)
    {
        return;
    }
    std::lock_guard<std::mutex> mix(m_MixMutex);
    Channel* voice = channel(n);
    if (voice != nullptr)
    {
        voice->stop();
    }
}

void Sound::stopSample(const SoundFX* sample)
{
    if (!m_bOpened || sample == nullptr || sample->m_pData == nullptr)
    {
        return;
    }
    std::lock_guard<std::mutex> mix(m_MixMutex);
    for (int i = 0; i < m_nNumSFXChannels; i++)
    {
        // Matches the data pointer rather than the SoundFX object, so voices started from another
        // object with the same data stop too.
        if (m_pSFXChannels[i].m_pData == sample->m_pData)
        {
            m_pSFXChannels[i].stop();
        }
    }
}

void Sound::volumeSFX(unsigned int v)
{
    // Under the mix mutex: the mixer reads the effective volumes.
    std::lock_guard<std::mutex> mix(m_MixMutex);
    m_nSFXMasterVolume = int(v > 64 ? 64 : v);
    for (int i = 0; i < m_nNumSFXChannels; i++)
    {
        // Setting each voice's own volume again makes it recompute its effective volume from the
        // new master level.
        m_pSFXChannels[i].volume(m_pSFXChannels[i].m_nVolume);
    }
}

int Sound::playMusicStreamingModule(CStreamingProvider* stream, int volume, bool loop, FIXED_FLOAT fadeIn)
{
    if (stream == nullptr)
    {
        return -1;
    }
    std::lock_guard<std::mutex> mix(m_MixMutex);
    // A stream already listed is stopped and restarted. Adding it a second time would mix it twice
    // into every buffer.
    if (m_Streams.IndexOf(stream) >= 0)
    {
        stream->Stop();
    }
    else
    {
        m_Streams.Add(stream); // a stream that cannot be listed is still prepared
    }
    // Only the low 8 bits count: 255 stays 255, but 256 becomes 0.
    stream->SetVolume(static_cast<unsigned char>(volume & 255));
    stream->Start(loop);
    if (fadeIn.Raw() > 0)
    {
        stream->SetFadeIn(fadeIn);
    }
    return 1;
}

void Sound::stopMusicStreamingModule(CStreamingProvider* stream)
{
    if (stream == nullptr)
    {
        return;
    }
    // Once this lock is held no mix is under way, and after the removal later mixes no longer
    // reach the stream. The stream itself is not deleted.
    std::lock_guard<std::mutex> mix(m_MixMutex);
    stream->Stop();
    m_Streams.RemoveAt(m_Streams.IndexOf(stream));
}

void Sound::updateModSFX(void* buffer)
{
    m_pBuffer = buffer;
    short* out = static_cast<short*>(buffer);
    // Streams and voices add to what is in the buffer, so it has to start as silence.
    std::memset(buffer, 0, size_t(m_nBufferLength));
    const int samples = m_nBufferLength / 2;
    for (int i = 0; i < m_Streams.GetCount(); i++)
    {
        CStreamingProvider* stream = m_Streams[i];
        if (stream->m_bPlaying)
        {
            stream->UpdateBufferAdd(out, samples);
        }
    }

    // Streams count single 16-bit samples, the voice loop counts frames: 3976 stereo bytes are
    // 1988 samples but 994 frames.
    const int frames = m_nBufferLength / m_nBytesPerFrame;
    for (int f = 0; f < frames; f++)
    {
        int left = 0;
        int right = 0;
        for (int v = 0; v < m_nNumSFXChannels; v++)
        {
            SFXChannel& voice = m_pSFXChannels[v];
            if (voice.m_bStopped)
            {
                continue;
            }
            // The step is worked out only after a rate change. An 11025 Hz sample on a 22050 Hz
            // output gets 11025 * 256 / 22050 = 128, half a frame per output frame, so each source
            // frame is used twice.
            if (voice.m_bRateChanged)
            {
                // In 64 bits: a 44100 Hz sample, or a raised speed, overflows
                // the 32-bit product rate x 65536.
                voice.m_nStep = uint32_t((int64_t(voice.m_nCurrentRate) * 256) / m_nRate);
                voice.m_bRateChanged = false;
            }
            if (voice.m_bLoop && voice.m_nPosition >= voice.m_nEnd && voice.m_nEnd > 0)
            {
                voice.m_nPosition -= voice.m_nEnd; // the fraction is kept: no click at the wrap
            }
            // Checked before any data is read, so an empty sample, whose end is 0, stops here at
            // once.
            if (voice.m_nPosition >= voice.m_nEnd)
            {
                voice.stop();
                continue;
            }
            // Whole frames first, then the channel: a step that is not a
            // multiple of 256 must not let the fraction pick the other channel.
            const uint64_t index = (voice.m_nPosition >> 8) * uint64_t(voice.m_nChannels);
            int sample;
            if (voice.m_b8Bit)
            {
                // Unsigned 8-bit data is centred and widened to 16 bits: 0 gives -32768, 128 gives
                // 0 and 255 gives 32512.
                sample = int(static_cast<const unsigned char*>(voice.m_pData)[index]) * 256 - 32768;
            }
            else
            {
                sample = static_cast<const short*>(voice.m_pData)[index];
            }
            const int gain = int(voice.m_nEffectiveVolume);
            if (!m_bStereo)
            {
                left += gain * sample;
            }
            else if (voice.m_nPan == 128)
            {
                left += gain * sample;
                right += gain * sample;
            }
            else
            {
                // The two gains always add up to twice the voice gain. With gain 64, pan 0 gives
                // 128 left and 0 right, while pan 255 gives 1 and 127. Pan 128 would give 64 and
                // 64, the same as the shortcut above.
                const int rightGain = (2 * gain * int(voice.m_nPan)) / 256;
                const int leftGain = 2 * gain - rightGain;
                left += leftGain * sample;
                right += rightGain * sample;
            }
            voice.m_nPosition += voice.m_nStep;
        }
        if (!m_bStereo)
        {
            // A gain of 64 is full level, so the shift by 6 takes the gain scale out again. Even
            // 64 voices at doubled gain sum to at most 2^28 in size, which fits an int; clamping
            // waits until the music is added.
            out[f] = ClampSample(out[f] + (left >> 6));
        }
        else
        {
            out[2 * f] = ClampSample(out[2 * f] + (left >> 6));
            out[2 * f + 1] = ClampSample(out[2 * f + 1] + (right >> 6));
        }
    }
}
