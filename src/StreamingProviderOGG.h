// Music streams: sounds decoded or read while they play, on the audio
// thread, with their own resampling, volume (128 = the source's level) and
// fades. The output mixes every listed stream whose playing flag is set.
#pragma once

#include "CommonString.h"
#include "FixedPoint.h"
#include "QuandelArray.h"

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>

class CGameBase;
class IFile;

class CStreamingProvider
{
public:
    explicit CStreamingProvider(CGameBase* game);
    virtual ~CStreamingProvider();

    // Adds the next count output samples into buffer (mono, clamped).
    virtual void UpdateBufferAdd(short* buffer, int count) = 0;
    // Opens a stored entry of the resource pack; 1 on success.
    virtual int LoadStream(char* name);
    virtual void Unload() = 0;
    virtual void Start(bool loop);
    virtual void Stop() = 0;
    virtual void SetFadeIn(FIXED_FLOAT seconds);
    virtual void StopWithFadeOut(FIXED_FLOAT seconds);
    virtual void SetVolume(unsigned char volume);
    virtual CommonString GetFileName();

    // Takes over an open file and reads its header as LoadStream does; the
    // file is deleted on failure. 1 on success.
    int LoadStreamFromFile(IFile* file, const char* name);

    bool IsPlaying() const { return m_bPlaying.load(std::memory_order_relaxed); }
    bool IsLooping() const { return m_bLoop; }
    int GetSourceRate() const { return m_nSourceRate; }
    int GetSourceChannels() const { return m_nSourceChannels; }
    uint32_t GetStep() const { return m_nStep; }
    unsigned char GetVolume() const { return m_nVolume; }
    int GetFadeInRemaining() const { return m_nFadeInRemaining; }
    int GetFadeOutRemaining() const { return m_nFadeOutRemaining; }
    bool IsFadingOut() const { return m_bFadeOut; }

    // Read by the output before it asks for samples.
    std::atomic<bool> m_bPlaying;

protected:
    // Reads the header of m_pFile; on failure the caller deletes the file.
    virtual int OpenFile() = 0;
    virtual bool IsLoaded() const = 0;

    int SecondsToSamples(FIXED_FLOAT seconds) const;
    void SetFormat(int rate, int channels);
    // The gain of the next output sample; advances the running fade.
    int NextGain();
    bool FadeOutFinished() const { return m_bFadeOut && m_nFadeOutRemaining == 0; }
    void ClearFades();
    void CloseFile();

    CGameBase* m_pGame;
    IFile* m_pFile;
    int m_nSourceRate;
    int m_nSourceChannels;
    int m_nOutputRate;
    uint32_t m_nStep;     // source frames per output sample, 24.8
    uint32_t m_nPosition; // 24.8, within the current source data
    unsigned char m_nVolume;
    bool m_bLoop;
    bool m_bFadeOut;
    int m_nFadeOutTotal;
    int m_nFadeOutRemaining;
    bool m_bFadeIn;
    int m_nFadeInTotal;
    int m_nFadeInRemaining;
    CommonString m_FileName;
};

class CStreamingProviderOGG : public CStreamingProvider
{
public:
    explicit CStreamingProviderOGG(CGameBase* game);
    ~CStreamingProviderOGG() override;

    void UpdateBufferAdd(short* buffer, int count) override;
    void Unload() override;
    void Stop() override;

protected:
    int OpenFile() override;
    bool IsLoaded() const override;

private:
    int AddFromBuffer(short* out, int count);
    void Rewind();
    void EndFadeOut();

    OggVorbis_File* m_pVorbisFile;
    unsigned char* m_pDecodeBuffer;
    int m_nDecodeBufferSize;
    int m_nDecodeOffset;
    int m_nDecodeAvailable;
    bool m_bEndOfData; // nothing more to decode: what is left is played, then the stream ends
};

class CStreamingProviderWAV : public CStreamingProvider
{
public:
    explicit CStreamingProviderWAV(CGameBase* game);
    ~CStreamingProviderWAV() override;

    void UpdateBufferAdd(short* buffer, int count) override;
    void Unload() override;
    void Stop() override;

protected:
    int OpenFile() override;
    // Leaves the file at the first byte of the "data" chunk's samples.
    int FindDataChunk(long fmtChunkStart, uint32_t fmtSize, bool padOddChunks);
    bool IsLoaded() const override;

private:
    bool m_b8Bit;
    int m_nDataStart;
    // The frame read by the last refill that belongs to the next one too.
    int m_nCarriedFrames; // 0 or 1
    unsigned char m_CarriedFrame[4];
};

// Tremor's file callbacks over an engine file (the datasource is an IFile*).
extern const ov_callbacks g_OggFileCallbacks;

// The read buffer every WAVE stream shares (audio thread only); the sound
// system frees it at shutdown.
extern unsigned char* g_pReadBuffer;
extern int g_nReadBufferSize;
