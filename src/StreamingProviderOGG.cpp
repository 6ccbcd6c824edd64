/*
 * Plays music while it is still being read, adding each refill as mono 16-bit samples on top of
 * what the mix buffer already holds. Loading passes an open file to OpenFile, which checks the
 * header and has SetFormat derive the 24.8 step between source and output rate; Start then raises
 * m_bPlaying and UpdateBufferAdd moves the stream along. The Ogg stream keeps decoded data of its
 * own between refills, while WAVE streams read just the frames a refill needs into one shared
 * buffer. Both scale each sample by NextGain, so fades advance with the samples actually mixed.
 */
#include "StreamingProviderOGG.h"

#include "ByteOrder.h"
#include "EngineLog.h"
#include "GameBase.h"
#include "IFile.h"
#include "ISoundSystem.h"
#include "SoundChannel.h"
#include "ZipElementFile.h"

#include <cstdlib>
#include <cstring>

// Grown with malloc when a refill needs more and not shrunk here. Its contents last for one
// refill, so a frame needed again later is copied to m_CarriedFrame.
unsigned char* g_pReadBuffer = nullptr;
int g_nReadBufferSize = 0;

namespace
{

short ReadSample16(const unsigned char* p)
{
    return short(ReadLE16(p));
}

// Returns bytes, which equals the item count fread would give when size is 1. A failed read is
// reported as 0, the same as the end of the data.
size_t OggRead(void* ptr, size_t size, size_t count, void* datasource)
{
    const size_t bytes = size * count;
    if (bytes == 0)
    {
        return 0;
    }
    // ReadData takes an int, so a larger request is cut to the largest int instead of turning
    // negative.
    const int got =
        static_cast<IFile*>(datasource)->ReadData(ptr, int(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes));
    return got > 0 ? size_t(got) : 0;
}

int OggSeek(void* datasource, ogg_int64_t offset, int whence)
{
    IFile* file = static_cast<IFile*>(datasource);
    // Seek counts from the start for 1, from the current position for 2 and from the end for 4.
    int origin = 1;
    if (whence == SEEK_CUR)
    {
        origin = 2;
    }
    else if (whence == SEEK_END)
    {
        origin = 4; // the file's end plus the (zero or negative) offset
    }
    // Seek takes a long, which may have 32 bits, so an offset that would not fit is refused rather
    // than cut.
    if (offset > 0x7FFFFFFF || offset < -0x7FFFFFFF)
    {
        return -1;
    }
    // The decoder treats anything but -1 as success.
    return file->Seek(long(offset), origin) ? 0 : -1;
}

// Closes nothing, because ov_clear calls this while the provider still owns the file; CloseFile
// closes and deletes it later. Closing here as well would do it twice.
int OggClose(void*)
{
    return 1;
}

long OggTell(void* datasource)
{
    return static_cast<IFile*>(datasource)->GetCurPos();
}

// A decode call that brings no bytes (a hole, an error, the end of the data)
// counts against this budget in one refill; past it the stream ends, so a
// damaged file can never keep the audio thread (and the mix mutex) busy.
const int kMaxIdleDecodeCalls = 8;

} // namespace

const ov_callbacks g_OggFileCallbacks = {&OggRead, &OggSeek, &OggClose, &OggTell};

// ---------------------------------------------------------------------------

CStreamingProvider::CStreamingProvider(CGameBase* game)
    : m_bPlaying(false), m_pGame(game), m_pFile(nullptr), m_nSourceRate(0), m_nSourceChannels(1),
      m_nOutputRate(22050), m_nStep(256), m_nPosition(0), m_nVolume(128), m_bLoop(false), m_bFadeOut(false),
      m_nFadeOutTotal(0), m_nFadeOutRemaining(0), m_bFadeIn(false), m_nFadeInTotal(0), m_nFadeInRemaining(0)
{
}

// A base destructor cannot reach a derived Unload, so each derived destructor calls its own. This
// call then finds m_pFile null and does nothing.
CStreamingProvider::~CStreamingProvider()
{
    CloseFile();
}

int CStreamingProvider::LoadStream(char* name)
{
    Unload();
    CZipElementFile* file = new CZipElementFile();
    if (!file->Open(m_pGame, name, 2))
    {
        // The second open only decides whether to log: even when it succeeds the load fails and
        // the file object is deleted.
        if (!file->Open(m_pGame, name, FILE_MODE_READ | FILE_MODE_EXISTS))
            EngineLog(LOG_ERROR, "Music", "%s: not in the resource pack", name ? name : "");
        delete file;
        return 0;
    }
    return LoadStreamFromFile(file, name);
}

// Owns the file from the call on, whatever the result. The old stream has to go first, since
// m_pFile is overwritten and its previous file would leak.
int CStreamingProvider::LoadStreamFromFile(IFile* file, const char* name)
{
    Unload();
    if (file == nullptr)
    {
        return 0;
    }
    m_pFile = file;
    if (!OpenFile())
    {
        EngineLog(LOG_ERROR, "Music",
                  "%s: not a stream this engine plays (Ogg Vorbis, or an 8- or 16-bit PCM WAVE)",
                  name ? name : "(stream)");
        // OpenFile may fail with a decoder already set up, so the whole stream is unloaded and not
        // just the file.
        Unload();
        CloseFile();
        return 0;
    }
    m_FileName = name != nullptr ? name : "";
    return 1;
}

// Clearing the pointer makes a second call harmless, which the failure path and the destructors
// rely on.
void CStreamingProvider::CloseFile()
{
    if (m_pFile != nullptr)
    {
        m_pFile->Close();
        delete m_pFile;
        m_pFile = nullptr;
    }
}

// Needs a positive rate, which both OpenFile methods check first. The step is source frames per
// output sample times 256: 44100 Hz played at 22050 gives 512, two frames per sample, and 11025 Hz
// gives 128, half a frame.
void CStreamingProvider::SetFormat(int rate, int channels)
{
    m_nSourceRate = rate;
    m_nSourceChannels = channels;
    m_nOutputRate = 22050;
    if (m_pGame != nullptr && m_pGame->m_pSoundSystem != nullptr)
    {
        m_nOutputRate = m_pGame->m_pSoundSystem->GetSamplingRate();
    }
    m_nStep = uint32_t((int64_t(rate) * 256) / m_nOutputRate);
    m_nPosition = 0;
}

// Does nothing unless a stream is loaded. Fades are ignored while the stream is not playing, so a
// fade-in has to be set after this call.
void CStreamingProvider::Start(bool loop)
{
    if (IsLoaded())
    {
        m_bLoop = loop;
        m_bPlaying = true;
    }
}

void CStreamingProvider::SetVolume(unsigned char volume)
{
    m_nVolume = volume;
}

CommonString CStreamingProvider::GetFileName()
{
    return m_FileName;
}

// The raw value carries 8 fraction bits, which the shift removes: 1.5 seconds is 384, and 384 *
// 22050 >> 8 gives 33075 samples. The product is 64-bit because long fades would overflow an int.
int CStreamingProvider::SecondsToSamples(FIXED_FLOAT seconds) const
{
    return int((int64_t(seconds.Raw()) * m_nOutputRate) >> 8);
}

void CStreamingProvider::StopWithFadeOut(FIXED_FLOAT seconds)
{
    if (!m_bPlaying)
    {
        return;
    }
    int samples = SecondsToSamples(seconds);
    // FadeOutFinished waits for a remaining count of exactly 0, which a negative length would
    // never reach. One sample is the shortest fade.
    if (samples < 1)
    {
        samples = 1;
    }
    m_bFadeOut = true;
    m_nFadeOutTotal = samples;
    m_nFadeOutRemaining = samples;
}

// Replaces a running fade-out without a jump in level. With 250 of 1000 fade-out samples left the
// gain is a quarter of the volume; a new fade of 2000 samples then starts with 1500 remaining, and
// (2000 - 1500) / 2000 is the same quarter.
void CStreamingProvider::SetFadeIn(FIXED_FLOAT seconds)
{
    if (!m_bPlaying)
    {
        return;
    }
    const int total = SecondsToSamples(seconds);
    m_bFadeIn = true;
    m_nFadeInTotal = total;
    m_nFadeInRemaining = total;
    if (m_bFadeOut && m_nFadeOutTotal >= 1)
    {
        // Start the fade-in at the level the fade-out has come down to.
        const double reached = 1.0 - double(m_nFadeOutRemaining) / double(m_nFadeOutTotal);
        int remaining = int(reached * total);
        m_nFadeInRemaining = remaining < 0 ? 0 : (remaining > total ? total : remaining);
        m_bFadeOut = false;
        m_nFadeOutTotal = 0;
        m_nFadeOutRemaining = 0;
    }
}

// Must be called exactly once per output sample, since each call moves the fade on. At volume 128
// a four-sample fade-out yields 128, 96, 64, 32 and then stays at 0; a fade-in yields 0, 32, 64,
// 96 and then 128. A fade-out wins when both flags are set.
int CStreamingProvider::NextGain()
{
    int gain = m_nVolume;
    if (m_bFadeOut)
    {
        gain = m_nFadeOutTotal > 0 ? int(int64_t(m_nVolume) * m_nFadeOutRemaining / m_nFadeOutTotal) : 0;
        if (m_nFadeOutRemaining > 0)
        {
            m_nFadeOutRemaining--;
        }
    }
    else if (m_bFadeIn)
    {
        if (m_nFadeInTotal > 0)
        {
            gain = int(int64_t(m_nVolume) * (m_nFadeInTotal - m_nFadeInRemaining) / m_nFadeInTotal);
        }
        if (m_nFadeInRemaining > 0)
        {
            m_nFadeInRemaining--;
        }
    }
    return gain;
}

void CStreamingProvider::ClearFades()
{
    m_bFadeOut = false;
    m_nFadeOutTotal = 0;
    m_nFadeOutRemaining = 0;
    m_bFadeIn = false;
    m_nFadeInTotal = 0;
    m_nFadeInRemaining = 0;
}

// ---------------------------------------------------------------------------

CStreamingProviderOGG::CStreamingProviderOGG(CGameBase* game)
    : CStreamingProvider(game), m_pVorbisFile(nullptr), m_pDecodeBuffer(nullptr), m_nDecodeBufferSize(0),
      m_nDecodeOffset(0), m_nDecodeAvailable(0), m_bEndOfData(false)
{
}

CStreamingProviderOGG::~CStreamingProviderOGG()
{
    Unload();
}

bool CStreamingProviderOGG::IsLoaded() const
{
    return m_pFile != nullptr && m_pVorbisFile != nullptr && m_pDecodeBuffer != nullptr;
}

// Leaves a half-built decoder behind on the later failures; LoadStreamFromFile then calls Unload,
// which frees it.
int CStreamingProviderOGG::OpenFile()
{
    m_pVorbisFile = static_cast<OggVorbis_File*>(std::calloc(1, sizeof(OggVorbis_File)));
    if (m_pVorbisFile == nullptr)
    {
        return 0;
    }
    if (ov_open_callbacks(m_pFile, m_pVorbisFile, nullptr, 0, g_OggFileCallbacks) != 0)
    {
        ov_clear(m_pVorbisFile);
        std::free(m_pVorbisFile);
        m_pVorbisFile = nullptr;
        return 0;
    }
    vorbis_info* info = nullptr;
    // The total is asked for first, so an empty or unseekable stream is refused, and the raw seek
    // puts the decoder back at the start for playback.
    if (ov_pcm_total(m_pVorbisFile, -1) <= 0 || ov_raw_seek(m_pVorbisFile, 0) != 0 ||
        (info = ov_info(m_pVorbisFile, -1)) == nullptr || info->channels < 1 || info->channels > 2 ||
        info->rate <= 0 || info->rate > 192000)
    {
        return 0;
    }
    SetFormat(int(info->rate), info->channels);
    // Room for the source data of 4000 output samples, at two bytes per channel: stereo at step
    // 512 gives 2 * 512 * 8000 / 256 = 32000 bytes.
    m_nDecodeBufferSize = int((int64_t(m_nSourceChannels) * m_nStep * 8000) / 256);
    m_nDecodeBufferSize &= ~3; // whole frames of either channel count
    if (m_nDecodeBufferSize < 4096)
    {
        m_nDecodeBufferSize = 4096;
    }
    m_pDecodeBuffer = static_cast<unsigned char*>(std::malloc(size_t(m_nDecodeBufferSize)));
    if (m_pDecodeBuffer == nullptr)
    {
        return 0;
    }
    m_nDecodeOffset = 0;
    m_nDecodeAvailable = 0;
    return 1;
}

// Works on a stream in any state, loaded, half-opened or empty. The decoder is cleared before the
// file it reads from is deleted.
void CStreamingProviderOGG::Unload()
{
    m_bPlaying = false;
    m_bLoop = false;
    m_nDecodeOffset = 0;
    m_nDecodeAvailable = 0;
    m_nPosition = 0;
    m_bEndOfData = false;
    if (m_pVorbisFile != nullptr)
    {
        ov_clear(m_pVorbisFile);
        std::free(m_pVorbisFile);
        m_pVorbisFile = nullptr;
    }
    std::free(m_pDecodeBuffer);
    m_pDecodeBuffer = nullptr;
    m_nDecodeBufferSize = 0;
    CloseFile();
}

// The decoded bytes, the position and the end flag belong to the old place in the file, so they
// are reset together with the seek. Keeping any of them would play stale data or end the next run
// early.
void CStreamingProviderOGG::Rewind()
{
    if (m_pVorbisFile != nullptr)
    {
        ov_raw_seek(m_pVorbisFile, 0);
    }
    m_nDecodeOffset = 0;
    m_nDecodeAvailable = 0;
    m_nPosition = 0;
    m_bEndOfData = false;
}

void CStreamingProviderOGG::Stop()
{
    m_bPlaying = false;
    Rewind();
}

void CStreamingProviderOGG::EndFadeOut()
{
    ClearFades();
    m_bPlaying = false;
    Rewind();
}

// Mixes from the decoded data until count samples are written or the frames run out, and returns
// how many were written. The caller uses that to ask for the rest after decoding more.
int CStreamingProviderOGG::AddFromBuffer(short* out, int count)
{
    const int frameBytes = 2 * m_nSourceChannels;
    const uint32_t frames = uint32_t(m_nDecodeAvailable / frameBytes);
    if (frames == 0 || count <= 0)
    {
        return 0;
    }
    const unsigned char* source = m_pDecodeBuffer + m_nDecodeOffset;
    int written = 0;
    // Whole frames index the data, so the left sample of a frame is read
    // whatever the fraction of the position is.
    while (written < count && (m_nPosition >> 8) < frames)
    {
        const int sample = ReadSample16(source + (m_nPosition >> 8) * frameBytes);
        // Gain 128 shifted down by 7 bits leaves the sample unchanged, and 64 halves it: 10000 *
        // 64 >> 7 is 5000. Clamping keeps a loud mix from wrapping around.
        out[written] = ClampSample(out[written] + ((sample * NextGain()) >> 7));
        written++;
        m_nPosition += m_nStep;
    }
    // A step above one frame can jump past the end. With 10 frames and a position of 11.0, 10 are
    // consumed and 256 stays in m_nPosition, so the next data starts one frame in.
    uint32_t used = m_nPosition >> 8;
    if (used > frames)
    {
        used = frames;
    }
    m_nPosition -= used << 8; // the fraction carries over to the next data
    m_nDecodeOffset += int(used) * frameBytes;
    m_nDecodeAvailable -= int(used) * frameBytes;
    return written;
}

// Uses up what earlier refills decoded, then decodes more for the samples still missing. Samples
// that cannot be supplied are left as they were in the mix.
void CStreamingProviderOGG::UpdateBufferAdd(short* buffer, int count)
{
    if (!IsLoaded() || !m_bPlaying)
    {
        return;
    }
    const int frameBytes = 2 * m_nSourceChannels;
    if (m_nDecodeAvailable >= frameBytes)
    {
        const int written = AddFromBuffer(buffer, count);
        if (FadeOutFinished())
        {
            EndFadeOut();
            return;
        }
        // A whole frame left over means the request was met in full, so no decoding is needed this
        // time.
        if (m_nDecodeAvailable >= frameBytes)
        {
            return;
        }
        buffer += written;
        count -= written;
    }
    if (m_bEndOfData)
    {
        // Every decoded sample has been played: the stream ends here and
        // the next start begins afresh.
        m_bPlaying = false;
        Rewind();
        return;
    }
    // Less than one whole frame remains at this point, so decoding can start again at the front of
    // the buffer.
    m_nDecodeOffset = 0;
    m_nDecodeAvailable = 0;

    // Twice the bytes the missing samples use, so that later refills can be served without
    // decoding. For 512 samples of stereo at step 512 that is 8192 bytes, where playing them takes
    // 4096.
    int needed = int((int64_t(count) * m_nStep * m_nSourceChannels * 4) / 256);
    if (needed > m_nDecodeBufferSize)
    {
        needed = m_nDecodeBufferSize;
    }
    if (needed >= 1)
    {
        int idleCalls = 0;
        while (m_nDecodeAvailable < needed)
        {
            int space = m_nDecodeBufferSize - m_nDecodeAvailable;
            if (space > 4096)
            {
                space = 4096;
            }
            int section = 0;
            const long got =
                ov_read(m_pVorbisFile, reinterpret_cast<char*>(m_pDecodeBuffer + m_nDecodeAvailable), space,
                        &section);
            if (got > 0)
            {
                m_nDecodeAvailable += int(got);
                // Only calls in a row without data count, so a short loop may wrap many times in
                // one refill.
                idleCalls = 0;
                continue;
            }
            // Only a hole in the data is worth reading past; a read error or
            // a broken link ends the stream as its end would.
            const bool endOfData = got == 0 || got != OV_HOLE;
            // At the end the samples already decoded are still played, over
            // as many refills as they take.
            if (++idleCalls > kMaxIdleDecodeCalls || (endOfData && !m_bLoop) ||
                (endOfData && ov_raw_seek(m_pVorbisFile, 0) != 0))
            {
                m_bEndOfData = true;
                break;
            }
        }
        // Decoding gives whole frames, but keep the count honest anyway.
        m_nDecodeAvailable -= m_nDecodeAvailable % frameBytes;
        AddFromBuffer(buffer, count);
        // Leftover frames keep the stream playing after the decoder has run dry; it stops once
        // less than one frame is left.
        if (m_bEndOfData && m_nDecodeAvailable < frameBytes)
        {
            m_bPlaying = false;
            Rewind();
        }
    }
    if (FadeOutFinished())
    {
        EndFadeOut();
    }
}

// ---------------------------------------------------------------------------

CStreamingProviderWAV::CStreamingProviderWAV(CGameBase* game)
    : CStreamingProvider(game), m_b8Bit(false), m_nDataStart(0), m_nCarriedFrames(0), m_CarriedFrame{}
{
}

CStreamingProviderWAV::~CStreamingProviderWAV()
{
    Unload();
}

bool CStreamingProviderWAV::IsLoaded() const
{
    return m_pFile != nullptr;
}

// Expects the format chunk right after the first 12 bytes and leaves the file at the first sample,
// where the first refill reads on.
int CStreamingProviderWAV::OpenFile()
{
    unsigned char header[8];
    unsigned char format[16];
    if (!m_pFile->Seek(12, 1) || m_pFile->ReadData(header, 8) != 8 || std::memcmp(header, "fmt ", 4) != 0)
    {
        return 0;
    }
    const uint32_t fmtSize = ReadLE32(header + 4);
    if (fmtSize < 16 || fmtSize > 0x10000 || m_pFile->ReadData(format, 16) != 16)
    {
        return 0;
    }
    // Streams play plain PCM only: a mu-law, A-law or ADPCM body read as PCM
    // would be full-scale noise.
    const int formatTag = ReadLE16(format);
    const int channels = ReadLE16(format + 2);
    // The mask keeps the conversion to int from going negative; the range check below then rejects
    // values that are too large.
    const int rate = int(ReadLE32(format + 4) & 0x7FFFFFFF);
    const int bits = ReadLE16(format + 14);
    if (formatTag != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate <= 0 ||
        rate > 192000)
    {
        return 0;
    }
    // Chunks of odd size are followed by a pad byte; some writers leave it
    // out, so a walk that honours pads and finds no samples is tried again
    // without them.
    const long fmtChunkStart = 12;
    if (!FindDataChunk(fmtChunkStart, fmtSize, true) && !FindDataChunk(fmtChunkStart, fmtSize, false))
    {
        return 0;
    }
    m_nDataStart = m_pFile->GetCurPos();
    m_b8Bit = bits == 8;
    SetFormat(rate, channels);
    return 1;
}

// Walks from chunk to chunk by their stated sizes; a format chunk of 16 bytes puts the first step
// at 12 + 8 + 16 = 36. Each step moves on by at least 8 bytes, so the walk ends at the file size.
int CStreamingProviderWAV::FindDataChunk(long fmtStart, uint32_t fmtSize, bool padOddChunks)
{
    const int fileSize = m_pFile->GetSize();
    // 64 bits wide, because a stated chunk size near 4 GB would wrap a 32-bit position back into
    // the file.
    int64_t position = int64_t(fmtStart) + 8 + fmtSize + (padOddChunks ? (fmtSize & 1) : 0);
    unsigned char header[8];
    for (;;)
    {
        if (position + 8 > fileSize || !m_pFile->Seek(long(position), 1) || m_pFile->ReadData(header, 8) != 8)
        {
            return 0;
        }
        if (std::memcmp(header, "data", 4) == 0)
        {
            return 1;
        }
        const uint32_t size = ReadLE32(header + 4);
        position += 8 + int64_t(size) + (padOddChunks ? (size & 1) : 0);
    }
}

void CStreamingProviderWAV::Unload()
{
    m_bPlaying = false;
    m_bLoop = false;
    m_nPosition = 0;
    m_nCarriedFrames = 0;
    m_nDataStart = 0;
    CloseFile();
}

void CStreamingProviderWAV::Stop()
{
    m_bPlaying = false;
    m_nPosition = 0;
    m_nCarriedFrames = 0;
    if (m_pFile != nullptr)
    {
        m_pFile->Seek(m_nDataStart, 1);
    }
}

// Reads exactly the frames this refill touches, mixes them and keeps at most one for the next.
// Unlike the Ogg stream, nothing is read ahead.
void CStreamingProviderWAV::UpdateBufferAdd(short* buffer, int count)
{
    if (m_pFile == nullptr || !m_bPlaying || count <= 0)
    {
        return;
    }
    const int sampleBytes = m_b8Bit ? 1 : 2;
    const int frameBytes = sampleBytes * m_nSourceChannels;
    // The position is whole source frames plus a fraction, carried across
    // refills. This refill moves past `passed` frames; its samples read up
    // to frame `needed` - 1, which for an up-sampled source can be the
    // first frame of the next refill: that frame is kept for it.
    const uint64_t end = uint64_t(m_nPosition) + uint64_t(count) * m_nStep;
    const uint64_t lastSample = uint64_t(m_nPosition) + uint64_t(count - 1) * m_nStep;
    const int passed = int(end >> 8);
    const int needed = int(lastSample >> 8) + 1;
    // At step 128, three samples from position 0 pass 1 frame but read 2, so one is carried and
    // the position becomes 128. The next three pass 2 and read 2, so none is carried.
    const int frames = passed > needed ? passed : needed;
    const int bytes = frames * frameBytes;
    if (g_pReadBuffer == nullptr || g_nReadBufferSize < bytes)
    {
        // Freed before the new block is requested, as the old contents are not needed. If malloc
        // fails, the stream keeps its position and tries again at the next refill.
        std::free(g_pReadBuffer);
        g_nReadBufferSize = 0;
        g_pReadBuffer = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
        if (g_pReadBuffer == nullptr)
        {
            return;
        }
        g_nReadBufferSize = bytes;
    }
    const int carried = m_nCarriedFrames * frameBytes;
    // The file is already past the carried frame, so it goes in front of the newly read ones.
    std::memcpy(g_pReadBuffer, m_CarriedFrame, size_t(carried));
    const int wanted = bytes - carried;
    int got = wanted > 0 ? m_pFile->ReadData(g_pReadBuffer + carried, wanted) : 0;
    if (got < 0)
    {
        got = 0;
    }
    if (got < wanted)
    {
        if (m_bLoop)
        {
            int more = -1;
            if (m_pFile->Seek(m_nDataStart, 1))
            {
                // The loop continues within the same refill, directly behind the last bytes of the
                // file. The second read has to deliver all that is missing, or the stream stops
                // without adding anything.
                more = m_pFile->ReadData(g_pReadBuffer + carried + got, wanted - got);
            }
            if (more < wanted - got)
            {
                m_bPlaying = false;
                m_nCarriedFrames = 0;
                return;
            }
        }
        else
        {
            std::memset(g_pReadBuffer + carried + got, 0, size_t(wanted - got));
            // The mixing below does not look at this flag, so the last samples read are still
            // heard; it only prevents a frame from being carried over.
            m_bPlaying = false;
        }
    }
    // Checked before mixing, so a fade that reached 0 during one refill ends the stream at the
    // next. In between, NextGain returns 0.
    if (FadeOutFinished())
    {
        ClearFades();
        m_bPlaying = false;
        m_nPosition = 0;
        m_nCarriedFrames = 0;
        m_pFile->Seek(m_nDataStart, 1);
        return;
    }
    for (int i = 0; i < count; i++)
    {
        const uint32_t frame = uint32_t((uint64_t(m_nPosition) + uint64_t(i) * m_nStep) >> 8);
        const unsigned char* at = g_pReadBuffer + frame * uint32_t(frameBytes);
        // 8-bit samples are unsigned with 128 as the middle: 128 becomes 0, 0 becomes -32768 and
        // 255 becomes 32512. Only the left channel of a stereo frame is read.
        const int sample = m_b8Bit ? int(at[0]) * 256 - 32768 : ReadSample16(at);
        buffer[i] = ClampSample(buffer[i] + ((sample * NextGain()) >> 7));
    }
    // Whole frames have been consumed from the file, so only the fraction is kept.
    m_nPosition = uint32_t(end & 0xFF);
    m_nCarriedFrames = m_bPlaying ? frames - passed : 0;
    if (m_nCarriedFrames > 0)
    {
        std::memcpy(m_CarriedFrame, g_pReadBuffer + passed * frameBytes, size_t(frameBytes));
    }
}
