/*
 * Plays sound for the game through one Sound output: effects are held whole in memory as WAVE
 * images, and music or long sounds come from streaming providers. Initialize has to succeed before
 * anything can be heard; without an output the play and stop calls do nothing or answer -1.
 * Loading an effect or a stream gives a slot number, and the later calls take that number. The
 * voice records remember which effect slot last started on each output voice, so that a stop
 * request reaches the right sound. Stream objects changed directly from here are changed under the
 * output's mix mutex.
 */
#include "iPhoneSoundSystem.h"

#include "ByteOrder.h"
#include "EngineLog.h"
#include "MemFile.h"
#include "Sound.h"
#include "SoundData.h"
#include "StreamingProviderOGG.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

const int kOutputRate = 22050;
const int kWaveHeaderSize = 44;

// The comparison is case-sensitive, so "a.Ogg" does not end with ".ogg". The length test comes
// first because a shorter name would make the compared address fall before its start.
bool EndsWith(const char* name, const char* tail)
{
    const size_t length = std::strlen(name);
    const size_t tailLength = std::strlen(tail);
    return length >= tailLength && std::memcmp(name + length - tailLength, tail, tailLength) == 0;
}

// Decodes a whole one-channel Ogg Vorbis image into a WAVE image (header
// bytes 12 to 43 written, PCM from byte 44). Null on any failure.
unsigned char* DecodeOggToWave(IFile* file, int* imageSize)
{
    // Zeroed before the open, so that ov_clear finds no stray pointers when the open fails.
    OggVorbis_File vorbis;
    std::memset(&vorbis, 0, sizeof(vorbis));
    if (ov_open_callbacks(file, &vorbis, nullptr, 0, g_OggFileCallbacks) != 0)
    {
        ov_clear(&vorbis);
        return nullptr;
    }
    // The total counts samples per channel. The limit below keeps 44 header bytes plus two bytes
    // per sample within an int: at most 1073741801 samples, an image of 2147483646 bytes. The seek
    // back to 0 makes decoding start at the first sample.
    const ogg_int64_t total = ov_pcm_total(&vorbis, -1);
    vorbis_info* info = nullptr;
    // Only one-channel files load: a stereo file would play half its length
    // at half speed with left and right taking turns.
    if (total <= 0 || total > (0x7FFFFFFF - kWaveHeaderSize) / 2 || ov_raw_seek(&vorbis, 0) != 0 ||
        (info = ov_info(&vorbis, -1)) == nullptr || info->channels != 1)
    {
        ov_clear(&vorbis);
        return nullptr;
    }
    const int rate = int(info->rate);
    // Each sample takes two bytes: 22050 samples give 44100 data bytes and an image of 44144
    // bytes.
    const int dataBytes = int(total * 2);
    unsigned char* image = static_cast<unsigned char*>(std::calloc(1, size_t(kWaveHeaderSize + dataBytes)));
    if (image == nullptr)
    {
        ov_clear(&vorbis);
        return nullptr;
    }
    int decoded = 0;
    // Counts holes in a row. A hole is a gap in the data that decoding can continue after, so it
    // is retried, but eight without a decoded byte between them end the loop.
    int idleCalls = 0;
    while (decoded < dataBytes && idleCalls < 8)
    {
        // ov_read may give fewer bytes than asked, so the request is worked out again from what is
        // still missing and never reaches past the end of the image.
        int ask = dataBytes - decoded;
        if (ask > 4096)
        {
            ask = 4096;
        }
        int section = 0;
        const long got =
            ov_read(&vorbis, reinterpret_cast<char*>(image + kWaveHeaderSize + decoded), ask, &section);
        if (got == 0 || (got < 0 && got != OV_HOLE))
        {
            break;
        }
        if (got < 0)
        {
            idleCalls++;
            continue;
        }
        idleCalls = 0;
        decoded += int(got);
    }
    ov_clear(&vorbis);
    // A file that ends early or stops decoding is refused whole, so a returned image always holds
    // as many samples as its header states.
    if (decoded != dataBytes)
    {
        std::free(image);
        return nullptr;
    }
    // The format chunk is 16 bytes long and describes plain PCM (1), one channel, the file's own
    // rate and 16 bits per sample. The data chunk's length goes to byte 40, directly before the
    // samples.
    std::memcpy(image + 12, "fmt ", 4);
    WriteLE32(image + 16, 16);
    WriteLE16(image + 20, 1);
    WriteLE16(image + 22, 1);
    WriteLE32(image + 24, uint32_t(rate));
    WriteLE32(image + 28, 0);
    WriteLE16(image + 32, 0);
    WriteLE16(image + 34, 16);
    std::memcpy(image + 36, "data", 4);
    WriteLE32(image + 40, uint32_t(dataBytes));
    *imageSize = kWaveHeaderSize + dataBytes;
    return image;
}

// The effect's image is the wave file's own bytes, copied out of the file's buffer.
unsigned char* CopyWaveImage(CMemoryFile* file, int* imageSize)
{
    // LoadEffect has already refused empty files, so the size is above zero here. The copy is
    // needed because LoadEffect closes the file before it hands the image over.
    const int size = file->GetSize();
    void* image = std::malloc(size_t(size));
    if (image == nullptr)
    {
        return nullptr;
    }
    std::memcpy(image, file->GetBuffer(), size_t(size));
    *imageSize = size;
    return static_cast<unsigned char*>(image);
}

// Gives the decoder the signature LoadEffect expects. LoadEffect also compares this function's
// address to choose its error text.
unsigned char* DecodeOggImage(CMemoryFile* file, int* imageSize)
{
    return DecodeOggToWave(file, imageSize);
}

} // namespace

CiPhoneSoundSystem::CiPhoneSoundSystem(CGameBase* game)
    : m_pOutput(nullptr), m_pGame(game), m_bSoundOn(0), m_bMusicOn(0), m_nEffectVolume(100),
      m_nMusicVolume(100), m_bPaused(false), m_nSamplingRate(kOutputRate)
{
    for (int i = 0; i < kNumEffectSlots; i++)
    {
        m_pEffects[i] = nullptr;
        m_pEffectFiles[i] = nullptr;
    }
    // -1 marks a voice that no effect slot has on record.
    for (int i = 0; i < kNumVoiceRecords; i++)
    {
        m_VoiceRecords[i] = -1;
    }
    for (int i = 0; i < kNumStreamSlots; i++)
    {
        m_pStreams[i] = nullptr;
    }
}

CiPhoneSoundSystem::~CiPhoneSoundSystem()
{
    Shutdown();
}

// Starts from a clean state, so a second call drops every loaded effect and stream, and slot
// numbers handed out before it are no longer valid. Answers 1, or 0 with no output left behind.
int CiPhoneSoundSystem::Initialize()
{
    Shutdown();
    m_pOutput = new Sound();
    // One tracker voice and eight effect voices: effect voices are 1..8.
    if (!m_pOutput->open(kOutputRate, 16, false, 1, 8))
    {
        delete m_pOutput;
        m_pOutput = nullptr;
        return 0;
    }
    return 1;
}

// Closing the output comes first, because its callback may still be reading effect images and
// streams that are freed further down. It can be called repeatedly: every pointer is nulled once
// it is freed. The on/off switches and volumes are kept.
void CiPhoneSoundSystem::Shutdown()
{
    if (m_pOutput != nullptr)
    {
        m_pOutput->close(); // no callback runs after this
        delete m_pOutput;
        m_pOutput = nullptr;
    }
    for (int i = 0; i < kNumEffectSlots; i++)
    {
        ReleaseEffectSlot(i);
    }
    for (int i = 0; i < kNumVoiceRecords; i++)
    {
        m_VoiceRecords[i] = -1;
    }
    for (int i = 0; i < kNumStreamSlots; i++)
    {
        delete m_pStreams[i];
        m_pStreams[i] = nullptr;
    }
    // The read buffer is a global, not a member. Pointer and size are reset together so that they
    // go on agreeing that there is no buffer.
    std::free(g_pReadBuffer);
    g_pReadBuffer = nullptr;
    g_nReadBufferSize = 0;
}

SoundFX* CiPhoneSoundSystem::GetEffect(int slot) const
{
    return slot >= 0 && slot < kNumEffectSlots ? m_pEffects[slot] : nullptr;
}

CStreamingProvider* CiPhoneSoundSystem::GetStream(int slot) const
{
    return slot >= 0 && slot < kNumStreamSlots ? m_pStreams[slot] : nullptr;
}

int CiPhoneSoundSystem::GetVoiceRecord(int voice) const
{
    return voice >= 0 && voice < kNumVoiceRecords ? m_VoiceRecords[voice] : -1;
}

// A slot is free when its effect pointer is null. The new effect and its memory file are made
// together, and the caller must call ReleaseEffectSlot if loading then fails, or the slot stays
// taken.
int CiPhoneSoundSystem::TakeEffectSlot()
{
    for (int i = 0; i < kNumEffectSlots; i++)
    {
        if (m_pEffects[i] == nullptr)
        {
            m_pEffects[i] = new SoundFX();
            delete m_pEffectFiles[i];
            m_pEffectFiles[i] = new CMemoryFile();
            return i;
        }
    }
    return -1;
}

// The order matters: voices playing the sample are stopped, then the effect is deleted, and last
// the memory file that owns the bytes. The slot number is not checked here, so callers must pass
// one in range. An empty slot is left as it is.
void CiPhoneSoundSystem::ReleaseEffectSlot(int slot)
{
    if (m_pOutput != nullptr && m_pEffects[slot] != nullptr)
    {
        m_pOutput->stopSample(m_pEffects[slot]);
    }
    delete m_pEffects[slot];
    m_pEffects[slot] = nullptr;
    if (m_pEffectFiles[slot] != nullptr)
    {
        m_pEffectFiles[slot]->Close();
        delete m_pEffectFiles[slot];
        m_pEffectFiles[slot] = nullptr;
    }
}

// Both loaders share this path: take a slot, open the file, turn it into a WAVE image, give the
// image to the slot's memory file and let the effect load it. Every failure after the slot is
// taken releases it again, so a failed load uses up nothing.
int CiPhoneSoundSystem::LoadEffect(char* name, unsigned char* (*makeImage)(CMemoryFile*, int*))
{
    if (name == nullptr)
    {
        return -1;
    }
    const int slot = TakeEffectSlot();
    if (slot < 0)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: all %d effect slots are in use", name, kNumEffectSlots);
        return -1;
    }
    CMemoryFile* file = m_pEffectFiles[slot];
    const bool opened = file->Open(m_pGame, name, 2);
    if (!opened || file->GetSize() <= 0)
    {
        // A damaged pack entry has said why itself.
        const char* why = opened ? "the file is empty"
                          : file->Open(m_pGame, name, FILE_MODE_READ | FILE_MODE_EXISTS)
                              ? "the file cannot be read"
                              : "not found";
        EngineLog(LOG_ERROR, "Sound", "%s: %s", name, why);
        ReleaseEffectSlot(slot);
        return -1;
    }
    int size = 0;
    unsigned char* image = makeImage(file, &size);
    if (image == nullptr)
    {
        // CopyWaveImage fails only when its allocation does, so "out of memory" is exact for any
        // maker but the Ogg one.
        EngineLog(LOG_ERROR, "Sound", "%s: %s", name,
                  makeImage == DecodeOggImage ? "not a one-channel Ogg Vorbis file that decodes whole"
                                              : "out of memory");
        ReleaseEffectSlot(slot);
        return -1;
    }
    // Must come after makeImage, which reads from the opened file, and before Attach, which gives
    // the same memory file its new contents.
    file->Close();
    file->Attach(image, size); // the memory file owns the image while the slot is used
    // The effect says itself why it refuses the file.
    if (!m_pEffects[slot]->load(image, size, name))
    {
        ReleaseEffectSlot(slot);
        return -1;
    }
    return slot;
}

int CiPhoneSoundSystem::LoadWAV(char* name)
{
    return LoadEffect(name, CopyWaveImage);
}

int CiPhoneSoundSystem::LoadOGG(char* name)
{
    return LoadEffect(name, DecodeOggImage);
}

// Answers the voice the effect plays on, which StopSFX can take later, or -1 when effects are off,
// the slot is empty or there is no output.
int CiPhoneSoundSystem::PlaySFX(int slot, bool loop)
{
    if (!m_bSoundOn || slot < 0 || slot >= kNumEffectSlots || m_pEffects[slot] == nullptr ||
        m_pOutput == nullptr)
    {
        return -1;
    }
    SoundFX* effect = m_pEffects[slot];
    // The loop choice belongs to this one call, but the flag sits on the effect shared by all its
    // plays. It is set just for playSFX and then put back.
    const bool savedLoop = effect->loop();
    effect->loop(loop);
    const int voice = m_pOutput->playSFX(effect);
    effect->loop(savedLoop);
    if (voice >= 0 && voice < kNumVoiceRecords)
    {
        // The newest effect on a voice overwrites the older record. If slot 3 played on voice 2
        // and slot 7 then gets voice 2, the record says 7, and StopSFX(3, 2) leaves the newer
        // sound alone.
        m_VoiceRecords[voice] = slot;
    }
    return voice;
}

// A negative voice stops each voice recorded for the slot; otherwise the voice is stopped only if
// its record still names this slot.
void CiPhoneSoundSystem::StopSFX(int slot, int voice)
{
    if (m_pOutput == nullptr)
    {
        return;
    }
    if (voice < 0)
    {
        for (int v = 0; v < kNumVoiceRecords; v++)
        {
            if (m_VoiceRecords[v] == slot)
            {
                m_pOutput->stopChannel(v);
                m_VoiceRecords[v] = -1;
            }
        }
    }
    else if (voice < kNumVoiceRecords && m_VoiceRecords[voice] == slot)
    {
        m_pOutput->stopChannel(voice);
        m_VoiceRecords[voice] = -1;
    }
}

void CiPhoneSoundSystem::UnloadWAV(int slot)
{
    if (slot < 0 || slot >= kNumEffectSlots || m_pOutput == nullptr || m_pEffects[slot] == nullptr)
    {
        return;
    }
    StopSFX(slot, -1);
    // Releasing the slot also stops any voice still reading the image, so
    // nothing reads it once it is freed.
    ReleaseEffectSlot(slot);
}

int CiPhoneSoundSystem::GetLength(int)
{
    return 0;
}

// Only effects are stopped here: no stream is touched, and the tracker call is a stub.
int CiPhoneSoundSystem::StopAll()
{
    if (m_pOutput != nullptr)
    {
        m_pOutput->stopSFX();
    }
    StopS3M(0);
    return 0;
}

// Percent becomes the 0 to 64 scale by whole-number division: 50 gives 32, and 33 gives 21, which
// GetVolume reports as 32. Without an output the call changes nothing.
void CiPhoneSoundSystem::SetVolume(int percent)
{
    if (m_pOutput == nullptr)
    {
        return;
    }
    m_nEffectVolume = percent * 64 / 100;
    m_pOutput->volumeSFX(unsigned(m_nEffectVolume < 0 ? 0 : m_nEffectVolume));
}

int CiPhoneSoundSystem::GetVolume()
{
    return m_pOutput != nullptr ? m_nEffectVolume * 100 / 64 : 100;
}

// 100 percent maps to 191. Larger values are held at 255, which 134 percent already reaches (134 *
// 191 / 100 = 255), so that the level fits the unsigned char each stream takes.
void CiPhoneSoundSystem::SetMusicVolume(int percent)
{
    if (m_pOutput == nullptr)
    {
        return;
    }
    m_nMusicVolume = percent * 191 / 100;
    if (m_nMusicVolume < 0)
    {
        m_nMusicVolume = 0;
    }
    if (m_nMusicVolume > 255)
    {
        m_nMusicVolume = 255;
    }
    m_pOutput->SetMusicVolume(m_nMusicVolume);
    // Not done while paused, because resume would start the output again behind the pause. It is
    // also left out when the music is off or silent.
    if (!m_bPaused && m_nMusicVolume >= 1 && m_bMusicOn)
    {
        // Rebuilds the queue so that the session category follows the music.
        m_pOutput->suspend();
        m_pOutput->resume();
    }
    std::lock_guard<std::mutex> mix(m_pOutput->MixMutex());
    for (CStreamingProvider* stream : m_pStreams)
    {
        if (stream != nullptr)
        {
            stream->SetVolume(static_cast<unsigned char>(m_nMusicVolume));
        }
    }
}

int CiPhoneSoundSystem::GetMusicVolume()
{
    return m_pOutput != nullptr ? m_nMusicVolume * 100 / 191 : 100;
}

void CiPhoneSoundSystem::SoundON(bool on)
{
    m_bSoundOn = on ? 1 : 0;
}

// Switching off stops every loaded stream, including one started as an effect, but unloads none.
// Switching on starts no stream by itself; PlayStream has to be called again.
void CiPhoneSoundSystem::MusicON(bool on)
{
    m_bMusicOn = on ? 1 : 0;
    if (m_pOutput == nullptr)
    {
        return;
    }
    if (on)
    {
        m_pOutput->MusicON(true);
        if (!m_bPaused && m_nMusicVolume >= 1)
        {
            m_pOutput->suspend();
            m_pOutput->resume();
        }
    }
    else
    {
        m_pOutput->MusicON(false);
        std::lock_guard<std::mutex> mix(m_pOutput->MixMutex());
        for (CStreamingProvider* stream : m_pStreams)
        {
            if (stream != nullptr)
            {
                stream->Stop();
            }
        }
    }
}

void CiPhoneSoundSystem::SetPaused(bool paused)
{
    // A repeated request is ignored, so suspend and resume stay paired.
    if (m_pOutput == nullptr || paused == m_bPaused)
    {
        return;
    }
    if (paused)
    {
        m_pOutput->suspend();
    }
    else
    {
        m_pOutput->resume();
    }
    m_bPaused = paused;
}

int CiPhoneSoundSystem::LoadS3M(char*)
{
    return 0;
}
int CiPhoneSoundSystem::PlayS3M(int, bool)
{
    return -1;
}
int CiPhoneSoundSystem::StopS3M(int)
{
    return 0;
}
void CiPhoneSoundSystem::UnloadS3M(int) {}

// A name that is already loaded gets its existing slot back. Uses are not counted, so one
// UnloadStream ends the stream for everyone holding that slot number.
int CiPhoneSoundSystem::LoadStream(char* name)
{
    if (m_pOutput == nullptr || name == nullptr)
    {
        return -1;
    }
    for (int i = 0; i < kNumStreamSlots; i++)
    {
        if (m_pStreams[i] != nullptr && m_pStreams[i]->GetFileName().IsEqual(name))
        {
            return i;
        }
    }
    int slot = -1;
    for (int i = 0; i < kNumStreamSlots; i++)
    {
        if (m_pStreams[i] == nullptr)
        {
            slot = i;
            break;
        }
    }
    if (slot < 0)
    {
        EngineLog(LOG_ERROR, "Music", "%s: all %d stream slots are in use", name, kNumStreamSlots);
        return -1;
    }
    CStreamingProvider* provider = nullptr;
    if (EndsWith(name, ".ogg") || EndsWith(name, ".OGG"))
    {
        provider = new CStreamingProviderOGG(m_pGame);
    }
    else if (EndsWith(name, ".wav") || EndsWith(name, ".WAV"))
    {
        provider = new CStreamingProviderWAV(m_pGame);
    }
    else
    {
        EngineLog(LOG_ERROR, "Music", "%s: streams are .ogg or .wav files", name);
        return -1;
    }
    if (!provider->LoadStream(name))
    {
        delete provider;
        return -1;
    }
    // The slot is filled only after the provider has loaded, so a failed load leaves it free.
    m_pStreams[slot] = provider;
    return slot;
}

// asEffect decides which switch must be on and which volume applies: the effect volume on its 0 to
// 64 scale or the music volume on its 191 scale. Success answers 0, not a voice number.
int CiPhoneSoundSystem::PlayStreamInternal(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds)
{
    if (slot < 0 || slot >= kNumStreamSlots || m_pStreams[slot] == nullptr || m_pOutput == nullptr)
    {
        return -1;
    }
    if (asEffect ? !m_bSoundOn : !m_bMusicOn)
    {
        return -1;
    }
    const int volume = asEffect ? m_nEffectVolume : m_nMusicVolume;
    m_pOutput->playMusicStreamingModule(m_pStreams[slot], volume, loop, seconds);
    return 0;
}

int CiPhoneSoundSystem::PlayStream(int slot, bool asEffect, bool loop)
{
    return PlayStreamInternal(slot, asEffect, loop, FIXED_FLOAT());
}

int CiPhoneSoundSystem::PlayStreamWithFadeIn(int slot, bool asEffect, bool loop, FIXED_FLOAT seconds)
{
    return PlayStreamInternal(slot, asEffect, loop, seconds);
}

int CiPhoneSoundSystem::StopStream(int slot)
{
    if (slot < 0 || slot >= kNumStreamSlots || m_pStreams[slot] == nullptr || m_pOutput == nullptr)
    {
        return -1;
    }
    m_pOutput->stopMusicStreamingModule(m_pStreams[slot]);
    return 0;
}

int CiPhoneSoundSystem::StopStreamWithFadeOut(int slot, FIXED_FLOAT seconds)
{
    if (slot < 0 || slot >= kNumStreamSlots || m_pStreams[slot] == nullptr || m_pOutput == nullptr)
    {
        return -1;
    }
    // This goes to the stream itself rather than through the output, so the mix mutex is taken
    // here.
    std::lock_guard<std::mutex> mix(m_pOutput->MixMutex());
    m_pStreams[slot]->StopWithFadeOut(seconds);
    return 0;
}

void CiPhoneSoundSystem::UnloadStream(int slot)
{
    if (slot < 0 || slot >= kNumStreamSlots || m_pStreams[slot] == nullptr)
    {
        return;
    }
    if (m_pOutput != nullptr)
    {
        // The output must let go of the stream before it is deleted, or it would go on using freed
        // memory.
        m_pOutput->stopMusicStreamingModule(m_pStreams[slot]);
    }
    m_pStreams[slot]->Unload();
    delete m_pStreams[slot];
    m_pStreams[slot] = nullptr;
}

int CiPhoneSoundSystem::GetSamplingRate()
{
    return m_nSamplingRate;
}

void CiPhoneSoundSystem::UpdateAudioTrackBuffer(void*, int) {}
