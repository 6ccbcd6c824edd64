// One sound effect held in memory as the mixer plays it: signed 16-bit or
// unsigned 8-bit PCM, one or two interleaved channels, at its own rate.
// Microsoft ADPCM is decoded to 16-bit PCM when it is loaded.
#pragma once

class SoundFX
{
public:
    SoundFX();
    virtual ~SoundFX();

    // Reads a RIFF WAVE image of imageSize bytes: PCM (8 or 16 bits) or
    // MS-ADPCM, 1 or 2 channels, 1..192000 Hz. The samples are copied (or
    // decoded) into storage of the effect's own. A refusal answers 0 and is
    // logged once with name.
    int load(void* image, int imageSize, const char* name = "");
    void loop(bool on) { m_bLoop = on; }
    bool loop() const { return m_bLoop; }
    // Replaces *data/*size (ADPCM bytes) with a new 16-bit PCM buffer
    // (array new). 0 on success, -1 when the buffer cannot be had or a block
    // names a predictor that does not exist.
    int decode_MSADPCM(unsigned char** data, int* size, bool freeSource);

    struct ADPCMChannelState
    {
        unsigned char predictor;
        unsigned short delta;
        short sample1;
        short sample2;
    };

    const void* m_pData;
    bool m_bOwnsData;
    bool m_b8Bit;
    int m_nSampleRate;
    int m_nRate;            // the rate a voice starts with
    unsigned int m_nLength; // frames
    int m_nChannels;
    int m_nVolume; // 0..64
    bool m_bLoop;
    int m_nPan;   // 0..255
    int m_nSpeed; // 128 is normal

    unsigned char m_FormatHeader[16];
    int m_nSamplesPerBlock;
    int m_nNumCoefficients;
    short m_Coefficients[7][2];
    ADPCMChannelState m_ADPCMState[2];

private:
    void FreeData();
    int BlockAlign() const;
};
