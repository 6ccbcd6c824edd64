// The mixer's voices. Positions, steps and ends are in 24.8 fixed point of
// sample frames (256 is one frame).
#pragma once

#include <cstdint>

// Sums of samples are clamped to the 16-bit range, never wrapped.
inline short ClampSample(int value)
{
    return short(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

class Channel
{
public:
    Channel();
    // Voices live in plain arrays and are never deleted through a base
    // pointer, so there is no virtual destructor.
    virtual void volume(unsigned int v);
    virtual void pan(unsigned int p);

    void play() { m_bStopped = false; }
    void stop() { m_bStopped = true; }
    void speed(int s);

    const int* m_pMasterVolume;
    unsigned int m_nVolume;          // 0..64 as set
    unsigned int m_nEffectiveVolume; // volume x master / 64
    unsigned int m_nPan;             // 0..255, 128 the centre
    bool m_bLoop;
    bool m_bStopped;
    int m_nBaseRate;
    int m_nCurrentRate;
    bool m_bRateChanged;
    int m_nSpeed;
    const void* m_pData;
    int m_nChannels;
    bool m_b8Bit;
    uint64_t m_nPosition;
    uint32_t m_nStep;
    uint64_t m_nEnd;
};

class SFXChannel : public Channel
{
};

// The voice of a tracker-module player that is not part of this game; it
// only keeps its levels and takes the first voice numbers.
class ModChannel : public Channel
{
public:
    ModChannel();
    void volume(unsigned int v) override;
    void pan(unsigned int p) override;

    unsigned int m_InstrumentVolumes[8];
    unsigned int m_PanGains[4];
};
