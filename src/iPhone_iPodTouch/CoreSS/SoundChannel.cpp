/*
 * Turns volume, pan and speed settings into the values the mixer reads. The master level is
 * applied at the moment volume() is called, so a later change of it needs another call. speed()
 * derives the current rate from m_nBaseRate and raises m_bRateChanged, which makes the mixer
 * recompute its step.
 */
#include "SoundChannel.h"

Channel::Channel()
    : m_pMasterVolume(nullptr), m_nVolume(64), m_nEffectiveVolume(64), m_nPan(128), m_bLoop(false),
      m_bStopped(true), m_nBaseRate(22050), m_nCurrentRate(22050), m_bRateChanged(true), m_nSpeed(128),
      m_pData(nullptr), m_nChannels(1), m_b8Bit(false), m_nPosition(0), m_nStep(256), m_nEnd(0)
{
}

void Channel::volume(unsigned int v)
{
    m_nVolume = v > 64 ? 64 : v;
    const unsigned int master = m_pMasterVolume != nullptr ? unsigned(*m_pMasterVolume) : 64;
    m_nEffectiveVolume = m_nVolume * master / 64;
}

void Channel::pan(unsigned int p)
{
    m_nPan = p > 255 ? 255 : p;
}

void Channel::speed(int s)
{
    m_nSpeed = s;
    const int64_t base = m_nBaseRate;
    // 128 is normal speed. From a base of 22050, 256 gives 44100 and 0 gives 11025; below 128 the
    // divisor 256 - s stays above 128, so it is never zero.
    if (s == 128)
    {
        m_nCurrentRate = m_nBaseRate;
    }
    else if (s > 128)
    {
        m_nCurrentRate = int(base * s / 128);
    }
    else
    {
        m_nCurrentRate = int(base * 128 / (256 - s));
    }
    m_bRateChanged = true;
}

ModChannel::ModChannel()
{
    for (unsigned int& level : m_InstrumentVolumes)
    {
        level = 64;
    }
    for (unsigned int& gain : m_PanGains)
    {
        gain = 128;
    }
}

void ModChannel::volume(unsigned int v)
{
    Channel::volume(v);
    for (unsigned int& level : m_InstrumentVolumes)
    {
        level = m_nEffectiveVolume;
    }
}

void ModChannel::pan(unsigned int p)
{
    Channel::pan(p);
    m_PanGains[0] = m_PanGains[2] = 255 - m_nPan;
    m_PanGains[1] = m_PanGains[3] = m_nPan;
}
