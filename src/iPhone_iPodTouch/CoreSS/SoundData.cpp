/*
 * Turns a WAVE image in memory into PCM samples that the effect owns. load checks the format
 * chunk, finds the sample data with FindSamples, then either copies the PCM bytes or has
 * decode_MSADPCM decode them, and last sets the channel count, length and starting rate. The
 * decoder takes its parameters from members (the copied format header, the samples per block and
 * the coefficients), so load must fill these before the call. FreeData gives the buffer back when
 * the effect goes or a new image is loaded.
 */
#include "SoundData.h"

#include "ByteOrder.h"
#include "EngineLog.h"
#include "SoundChannel.h"

#include <cstdint>
#include <cstring>
#include <new>

namespace
{

// Indexed by the raw nibble and divided by 256 where it is used, so entries below 256 shrink the
// step and larger ones widen it. With a step of 100, nibble 4 gives 307 * 100 / 256 = 119 for the
// next sample.
const int kAdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                  768, 614, 512, 409, 307, 230, 230, 230};

int16_t ReadS16(const unsigned char* p)
{
    return int16_t(ReadLE16(p));
}

void WriteS16(unsigned char* p, short value)
{
    WriteLE16(p, uint16_t(value));
}

// Offsets in the image; the format chunk must start at byte 12.
const int kFmtId = 12;
const int kFmtSize = 16;
const int kFmtBody = 20;
const int kMinFmtBody = 16;
const int kADPCMFmtBody = 50; // up to the end of the seven coefficient pairs
const int kFormatPcm = 1;
const int kFormatMsAdpcm = 2;
const int kMaxRate = 192000;

// The "data" chunk after the format chunk. The walk stops at the end of the
// image; a "data" size beyond it is cut to the bytes really there.
bool FindSamples(const unsigned char* bytes, int imageSize, uint32_t fmtSize, bool padded,
                 const unsigned char** samples, int* dataSize)
{
    const int pad = padded ? 1 : 0;
    // 64-bit, because a chunk size near 4 GB would overflow an int. An odd size adds a byte only
    // in the padded walk: a format chunk of 17 bytes leads to byte 38 with padding and to 37
    // without.
    int64_t at = int64_t(kFmtBody) + fmtSize + (fmtSize & pad);
    while (at + 8 <= imageSize)
    {
        const uint32_t chunkSize = ReadLE32(bytes + at + 4);
        if (std::memcmp(bytes + at, "data", 4) == 0)
        {
            *samples = bytes + at + 8;
            const int64_t present = imageSize - (at + 8);
            *dataSize = int(chunkSize < uint64_t(present) ? chunkSize : present);
            return true;
        }
        at += 8 + int64_t(chunkSize) + (chunkSize & pad);
    }
    return false;
}

} // namespace

SoundFX::SoundFX()
    : m_pData(nullptr), m_bOwnsData(false), m_b8Bit(true), m_nSampleRate(0), m_nRate(1), m_nLength(0),
      m_nChannels(1), m_nVolume(64), m_bLoop(false), m_nPan(128), m_nSpeed(128), m_nSamplesPerBlock(0),
      m_nNumCoefficients(0)
{
    std::memset(m_FormatHeader, 0, sizeof(m_FormatHeader));
    std::memset(m_Coefficients, 0, sizeof(m_Coefficients));
    std::memset(m_ADPCMState, 0, sizeof(m_ADPCMState));
}

SoundFX::~SoundFX()
{
    FreeData();
}

// Deletes the buffer only when the effect owns it and clears both fields, so a second call does
// nothing. load resets the length itself.
void SoundFX::FreeData()
{
    if (m_bOwnsData)
    {
        delete[] static_cast<const unsigned char*>(m_pData);
    }
    m_pData = nullptr;
    m_bOwnsData = false;
}

// Byte 12 of the copied format body, which is byte 32 of the image. It is 0 until an ADPCM header
// has been copied, and decode_MSADPCM refuses that.
int SoundFX::BlockAlign() const
{
    return ReadLE16(m_FormatHeader + 12);
}

int SoundFX::load(void* image, int imageSize, const char* name)
{
    // The old samples go before the new image is looked at, so a refused load leaves the effect
    // with a null pointer and length 0.
    FreeData();
    m_nLength = 0;
    const char* file = name != nullptr ? name : "";
    if (image == nullptr || imageSize < kFmtBody + kMinFmtBody)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: too short for a WAVE file", file);
        return 0;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(image);
    if (std::memcmp(bytes + kFmtId, "fmt ", 4) != 0)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: no format chunk at the start", file);
        return 0;
    }
    const uint32_t fmtSize = ReadLE32(bytes + kFmtSize);
    if (fmtSize < uint32_t(kMinFmtBody) || fmtSize > uint32_t(imageSize - kFmtBody))
    {
        EngineLog(LOG_ERROR, "Sound", "%s: format chunk of %u bytes", file, unsigned(fmtSize));
        return 0;
    }
    const int formatTag = ReadLE16(bytes + 20);
    const int channels = ReadLE16(bytes + 22);
    const uint32_t rate = ReadLE32(bytes + 24);
    const int bits = ReadLE16(bytes + 34);
    // Anything else (mu-law, A-law, float, extensible) would play its bytes
    // as PCM: full-scale noise.
    if (formatTag != kFormatPcm && formatTag != kFormatMsAdpcm)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: format tag %d is neither PCM (1) nor MS-ADPCM (2)", file,
                  formatTag);
        return 0;
    }
    const bool bitsFit = formatTag == kFormatPcm ? (bits == 8 || bits == 16) : bits == 4;
    if (!bitsFit || channels < 1 || channels > 2)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: %d channel(s) of %d bits cannot be played", file, channels, bits);
        return 0;
    }
    // A rate of 0 never moves a voice on: it would never end.
    if (rate < 1 || rate > uint32_t(kMaxRate))
    {
        EngineLog(LOG_ERROR, "Sound", "%s: sample rate %u is outside 1..%d", file, unsigned(rate), kMaxRate);
        return 0;
    }

    // Chunks of odd size are followed by a pad byte; files written without
    // it are still read when the padded walk finds no samples.
    const unsigned char* samples = nullptr;
    int dataSize = 0;
    if (!FindSamples(bytes, imageSize, fmtSize, true, &samples, &dataSize))
    {
        FindSamples(bytes, imageSize, fmtSize, false, &samples, &dataSize);
    }
    if (samples == nullptr)
    {
        EngineLog(LOG_ERROR, "Sound", "%s: no data chunk", file);
        return 0;
    }

    m_nSampleRate = int(rate);
    if (formatTag == kFormatPcm)
    {
        // A copy of its own: the mixer reads 16-bit samples, which need an
        // aligned address whatever the chunks before them were.
        const int sampleBytes = bits / 8;
        // Cuts off an incomplete last frame: 16-bit stereo takes 4 bytes a frame, so 1003 bytes
        // become 1000.
        const int used = dataSize - dataSize % (sampleBytes * channels);
        unsigned char* copy = new (std::nothrow) unsigned char[size_t(used > 0 ? used : 1)];
        if (copy == nullptr)
        {
            EngineLog(LOG_ERROR, "Sound", "%s: no memory for %d bytes of samples", file, used);
            return 0;
        }
        std::memcpy(copy, samples, size_t(used));
        m_pData = copy;
        m_bOwnsData = true;
        // Counts the samples of both channels for now and is halved for stereo at the end: 1000
        // bytes of 16-bit stereo are 500 samples, then 250 frames.
        m_nLength = unsigned(used / sampleBytes);
        m_b8Bit = bits == 8;
    }
    else
    {
        // The coefficient pairs reach to byte 69. fmtSize was checked against the image above, so
        // 50 bytes of it guarantee that they can be read.
        if (fmtSize < uint32_t(kADPCMFmtBody) || ReadLE16(bytes + 40) != 7)
        {
            EngineLog(LOG_ERROR, "Sound", "%s: MS-ADPCM format without its seven coefficients", file);
            return 0;
        }
        // BlockAlign and decode_MSADPCM read this copy, so it has to be filled before either is
        // called.
        std::memcpy(m_FormatHeader, bytes + kFmtBody, sizeof(m_FormatHeader));
        m_nSamplesPerBlock = ReadLE16(bytes + 38);
        m_nNumCoefficients = 7;
        for (int i = 0; i < 7; i++)
        {
            m_Coefficients[i][0] = ReadS16(bytes + 42 + i * 4);
            m_Coefficients[i][1] = ReadS16(bytes + 44 + i * 4);
        }
        // A block holds a 7-byte header per channel and then the nibbles of
        // samples per block - 2 samples per channel; anything that cannot fit
        // would read past the block, and so past the image.
        const int blockAlign = BlockAlign();
        // A mono block of 256 bytes holds at most (256 - 7) * 2 + 2 = 500 samples, a stereo one
        // (256 - 14) * 2 / 2 + 2 = 244 per channel. The added 2 are the samples in the block
        // header.
        if (blockAlign < 7 * channels || m_nSamplesPerBlock < 2 ||
            m_nSamplesPerBlock > (blockAlign - 7 * channels) * 2 / channels + 2)
        {
            EngineLog(LOG_ERROR, "Sound", "%s: MS-ADPCM blocks of %d bytes cannot hold %d samples", file,
                      blockAlign, m_nSamplesPerBlock);
            return 0;
        }
        // The decoder only reads the image here: freeSource is false, and on success data is
        // pointed at the new buffer.
        unsigned char* data = const_cast<unsigned char*>(samples);
        int size = dataSize;
        if (decode_MSADPCM(&data, &size, false) != 0)
        {
            EngineLog(LOG_ERROR, "Sound", "%s: damaged MS-ADPCM data", file);
            return 0;
        }
        m_pData = data;
        m_bOwnsData = true;
        m_nLength = unsigned(size / 2);
        m_b8Bit = false;
    }
    m_nChannels = channels;
    if (channels == 2)
    {
        m_nLength /= 2;
    }
    m_nRate = m_nSampleRate;
    return 1;
}

// Decodes whole blocks and drops an incomplete last one: with mono blocks of 256 bytes and 500
// samples, 1000 bytes make 3 blocks and 3000 bytes of PCM. Each block starts from the state in its
// own header. *data and *size change only on success.
int SoundFX::decode_MSADPCM(unsigned char** data, int* size, bool freeSource)
{
    const int channels = ReadLE16(m_FormatHeader + 2) == 2 ? 2 : 1;
    const int blockAlign = BlockAlign();
    const int samplesPerBlock = m_nSamplesPerBlock;
    if (blockAlign <= 0 || samplesPerBlock < 2)
    {
        return -1;
    }
    const int blocks = *size / blockAlign;
    const int64_t outSize = int64_t(blocks) * samplesPerBlock * channels * 2;
    if (outSize > 0x7FFFFFFF)
    {
        return -1;
    }
    unsigned char* out = new (std::nothrow) unsigned char[size_t(outSize > 0 ? outSize : 1)];
    if (out == nullptr)
    {
        return -1;
    }

    const unsigned char* in = *data;
    unsigned char* put = out;
    for (int block = 0; block < blocks; block++)
    {
        // The header is ordered by field, not by channel: first the predictors, then the steps,
        // then the newer samples, then the older ones.
        for (int c = 0; c < channels; c++)
        {
            m_ADPCMState[c].predictor = in[c];
        }
        in += channels;
        for (int c = 0; c < channels; c++, in += 2)
        {
            m_ADPCMState[c].delta = ReadLE16(in);
        }
        for (int c = 0; c < channels; c++, in += 2)
        {
            m_ADPCMState[c].sample1 = ReadS16(in);
        }
        for (int c = 0; c < channels; c++, in += 2)
        {
            m_ADPCMState[c].sample2 = ReadS16(in);
        }
        for (int c = 0; c < channels; c++)
        {
            // The predictor is a byte from the data and picks one of seven coefficient rows, so 7
            // and above would read outside the table. The buffer has not been handed out yet and
            // is freed here.
            if (m_ADPCMState[c].predictor >= 7)
            {
                delete[] out;
                return -1;
            }
        }
        // sample2 is the older of the two header samples, so it is written first.
        for (int c = 0; c < channels; c++, put += 2)
        {
            WriteS16(put, m_ADPCMState[c].sample2);
        }
        for (int c = 0; c < channels; c++, put += 2)
        {
            WriteS16(put, m_ADPCMState[c].sample1);
        }

        const int nibbles = channels * (samplesPerBlock - 2);
        for (int n = 0; n < nibbles; n++)
        {
            const int byte = in[n / 2];
            // The high half of a byte comes first. In stereo it belongs to channel 0, the low half
            // to channel 1.
            const int nibble = (n % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
            ADPCMChannelState& state = m_ADPCMState[channels == 2 ? n % 2 : 0];
            // The pair weighs the last two samples in 256ths: with 512 and -256, samples 100 and
            // 90 predict (51200 - 23040) / 256 = 110.
            const short* coefficients = m_Coefficients[state.predictor];
            // C division rounds toward zero, which is what the prediction wants.
            const int prediction = (state.sample1 * coefficients[0] + state.sample2 * coefficients[1]) / 256;
            const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
            const short sample = ClampSample(prediction + signedNibble * int(state.delta));
            int delta = (kAdaptationTable[nibble] * int(state.delta)) / 256;
            // The new step is kept at 16 or more: 16 * 230 / 256 is 14 and goes back to 16. A step
            // of 0 would stay 0, and the nibbles would change nothing.
            state.delta = static_cast<unsigned short>(delta < 16 ? 16 : delta);
            state.sample2 = state.sample1;
            state.sample1 = sample;
            WriteS16(put, sample);
            put += 2;
        }
        in += (nibbles + 1) / 2;
    }

    if (freeSource)
    {
        delete[] * data;
    }
    *data = out;
    *size = int(outSize);
    return 0;
}
