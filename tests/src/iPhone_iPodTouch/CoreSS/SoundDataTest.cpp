/*
 * Builds WAVE images in memory and checks what SoundFX::load makes of them: which it accepts, what
 * it logs when it refuses, how it walks the chunks and which samples its ADPCM decoder gives. The
 * helpers pack samples and format chunks, MakeRiff joins them into an image, and Decoded copies
 * the loaded samples out for comparison. Expected samples are worked out by hand, except in the
 * last test, which compares with the sox program and is skipped where that is not installed.
 */
#include "SoundData.h"

#include "ByteOrder.h"
#include "LogCapture.h"
#include "tools/SoundFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using soundfiles::Chunk;
using soundfiles::FormatChunk;
using soundfiles::MakeRiff;

// The cast to unsigned keeps the two's complement bits, so -200 becomes 0xFF38 and is stored as 38
// FF.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes;
    for (int16_t s : samples)
    {
        AppendLE16(bytes, uint16_t(s));
    }
    return bytes;
}

// The standard seven coefficient pairs.
const int kCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                 {240, 0}, {460, -208}, {392, -232}};

// Writes a 50-byte body: 16 bytes of common fields, the extra size, then 32 extra bytes (two
// counts and seven pairs of four bytes). numCoefficients changes only the stated count; seven
// pairs are written regardless, so a wrong count can be tested on its own. The 32-bit rate goes
// out as two halves, low half first, and the bytes-per-second field stays zero.
Chunk AdpcmFormat(int channels, int rate, int blockAlign, int samplesPerBlock, int numCoefficients = 7)
{
    Chunk chunk{"fmt ", {}};
    AppendLE16(chunk.body, 2);
    AppendLE16(chunk.body, unsigned(channels));
    AppendLE16(chunk.body, unsigned(rate & 0xFFFF));
    AppendLE16(chunk.body, unsigned(rate >> 16));
    AppendLE16(chunk.body, 0);
    AppendLE16(chunk.body, 0);
    AppendLE16(chunk.body, unsigned(blockAlign));
    AppendLE16(chunk.body, 4);
    AppendLE16(chunk.body, 32);
    AppendLE16(chunk.body, unsigned(samplesPerBlock));
    AppendLE16(chunk.body, unsigned(numCoefficients));
    for (int i = 0; i < 7; i++)
    {
        AppendLE16(chunk.body, uint16_t(int16_t(kCoefficients[i][0])));
        AppendLE16(chunk.body, uint16_t(int16_t(kCoefficients[i][1])));
    }
    return chunk;
}

// Use only after a successful load of 16-bit or ADPCM sound, since the data is read as 16-bit
// values. m_nLength counts frames, so stereo needs twice as many values. The result is a copy and
// stays valid when the effect is loaded again.
std::vector<int16_t> Decoded(const SoundFX& fx)
{
    const int16_t* data = static_cast<const int16_t*>(fx.m_pData);
    return std::vector<int16_t>(data, data + fx.m_nLength * unsigned(fx.m_nChannels));
}

// The last three fields are compared only when result is 1; in refused cases their values do not
// matter.
struct LoadCase
{
    const char* name;
    std::vector<uint8_t> image;
    int result;
    unsigned frames;
    int channels;
    bool eightBit;
};

TEST(SoundFXLoad, AcceptsAndRejectsImages)
{
    const std::vector<uint8_t> four = Pcm16({1, 2, 3, 4});
    std::vector<uint8_t> junkFirst =
        MakeRiff({{"JUNK", {0, 0, 0, 0}}, FormatChunk(1, 22050, 16), {"data", four}});
    std::vector<uint8_t> noData = MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {1, 2, 3, 4}}});
    // The ADPCM limits follow from the block layout. A header takes 7 bytes per channel, so a
    // stereo block needs 14 and an align of 10 is too small. A mono block of 16 bytes holds 2
    // header samples and (16 - 7) * 2 = 18 nibbles, 20 samples in all, so 21 is refused. For PCM,
    // six 16-bit values in stereo are 12 bytes, or 3 frames of 4.
    const LoadCase cases[] = {
        {"16-bit mono", MakeRiff({FormatChunk(1, 22050, 16), {"data", four}}), 1, 4, 1, false},
        {"LIST between fmt and data",
         MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {'I', 'N', 'F', 'O'}}, {"data", four}}), 1, 4, 1,
         false},
        {"JUNK before fmt", junkFirst, 0, 0, 1, false},
        {"24-bit", MakeRiff({FormatChunk(1, 22050, 24), {"data", four}}), 0, 0, 1, false},
        {"32-bit", MakeRiff({FormatChunk(1, 22050, 32), {"data", four}}), 0, 0, 1, false},
        {"stereo 16-bit gives D/4 frames",
         MakeRiff({FormatChunk(2, 22050, 16), {"data", Pcm16({1, 2, 3, 4, 5, 6})}}), 1, 3, 2, false},
        {"8-bit", MakeRiff({FormatChunk(1, 11025, 8), {"data", {1, 2, 3, 4, 5}}}), 1, 5, 1, true},
        {"no data chunk", noData, 0, 0, 1, false},
        {"no channels", MakeRiff({FormatChunk(0, 22050, 16), {"data", four}}), 0, 0, 1, false},
        {"three channels", MakeRiff({FormatChunk(3, 22050, 16), {"data", four}}), 0, 0, 1, false},
        {"ADPCM without seven coefficients", MakeRiff({AdpcmFormat(1, 22050, 256, 500, 6), {"data", {}}}), 0,
         0, 1, false},
        {"ADPCM block align too small", MakeRiff({AdpcmFormat(2, 22050, 10, 4), {"data", {}}}), 0, 0, 1,
         false},
        {"ADPCM samples per block beyond the block", MakeRiff({AdpcmFormat(1, 22050, 16, 21), {"data", {}}}),
         0, 0, 1, false},
        {"too short for a format chunk", std::vector<uint8_t>(30, 0), 0, 0, 1, false},
    };
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy of exactly the image's size, so that ASan sees any read past it.
        std::vector<uint8_t> image = c.image;
        SoundFX fx;
        EXPECT_EQ(c.result, fx.load(image.data(), int(image.size())));
        if (c.result == 1)
        {
            EXPECT_EQ(c.frames, fx.m_nLength);
            EXPECT_EQ(c.channels, fx.m_nChannels);
            EXPECT_EQ(c.eightBit, fx.m_b8Bit);
            EXPECT_EQ(fx.m_nSampleRate, fx.m_nRate);
        }
    }
    // The length claims 100 bytes, so the null pointer itself has to be noticed before anything is
    // read.
    SoundFX fx;
    EXPECT_EQ(0, fx.load(nullptr, 100));
}

TEST(SoundFXLoad, RefusesWhatItCannotPlayAndSaysWhyOnce)
{
    const std::vector<uint8_t> four = Pcm16({1, 2, 3, 4});
    std::vector<uint8_t> topBitRate = MakeRiff({FormatChunk(1, 22050, 16), {"data", four}});
    // The rate is stored low byte first at offsets 24 to 27, so this sets its highest bit. The
    // message must show it unsigned: 2147483648 + 22050 = 2147505698.
    topBitRate[27] |= 0x80; // 0x80005622
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        const char* reason;
    };
    // Each reason is a fragment of the log line, chosen to tell this refusal from the others. The
    // formats differ in one respect from a playable one, so a case cannot pass because of some
    // other check.
    const Case cases[] = {
        {"mu-law", MakeRiff({FormatChunk(1, 8000, 8, 7), {"data", four}}), "format tag 7"},
        {"A-law", MakeRiff({FormatChunk(1, 8000, 8, 6), {"data", four}}), "format tag 6"},
        {"float", MakeRiff({FormatChunk(1, 22050, 16, 3), {"data", four}}), "format tag 3"},
        {"extensible", MakeRiff({FormatChunk(1, 22050, 16, 0xFFFE), {"data", four}}), "format tag 65534"},
        {"rate 0", MakeRiff({FormatChunk(1, 0, 16), {"data", four}}), "sample rate 0"},
        {"rate 192001", MakeRiff({FormatChunk(1, 192001, 16), {"data", four}}), "sample rate 192001"},
        {"rate with the top bit", topBitRate, "sample rate 2147505698"},
        {"4-bit PCM", MakeRiff({FormatChunk(1, 22050, 4), {"data", four}}), "of 4 bits"},
        {"16-bit MS-ADPCM", MakeRiff({FormatChunk(1, 22050, 16, 2), {"data", four}}), "of 16 bits"},
        {"no data", MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {1, 2}}}), "no data chunk"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = c.image;
        ScopedLogCapture log;
        SoundFX fx;
        EXPECT_EQ(0, fx.load(image.data(), int(image.size()), "Sound\\bad.wav"));
        EXPECT_EQ(nullptr, fx.m_pData);
        // Stops the case here unless there is exactly one line, as the checks below index the
        // first. Finding the text at position 0 means the line starts with the name given to load.
        ASSERT_EQ(1u, log.Lines().size()) << log.All();
        EXPECT_EQ(0u, log.Lines()[0].find("Sound: Sound\\bad.wav: ")) << log.All();
        EXPECT_NE(std::string::npos, log.Lines()[0].find(c.reason)) << log.All();
    }
}

TEST(SoundFXLoad, WalksPaddedChunksAndKeepsAlignedCopiesOfTheSamples)
{
    const std::vector<int16_t> samples = {100, -200, 300, -400, 500};
    Chunk oddFormat = FormatChunk(1, 22050, 16);
    oddFormat.body.push_back(0); // 17 bytes: a pad byte follows
    struct Case
    {
        const char* name;
        std::vector<uint8_t> image;
        int rate;
    };
    // The flag to MakeRiff decides whether odd chunks get a pad byte. Without it the next chunk
    // header starts directly at an odd offset, and load has to find it in both layouts. The last
    // two cases are the ends of the accepted rate range, 1 and 192000; the refusal test above
    // covers 0 and 192001.
    const Case cases[] = {
        {"odd format chunk", MakeRiff({oddFormat, {"data", Pcm16(samples)}}, true), 22050},
        {"odd chunk between",
         MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {1, 2, 3}}, {"data", Pcm16(samples)}}, true), 22050},
        {"odd chunks without their pad bytes",
         MakeRiff({oddFormat, {"LIST", {1, 2, 3}}, {"data", Pcm16(samples)}}, false), 22050},
        {"lowest rate", MakeRiff({FormatChunk(1, 1, 16), {"data", Pcm16(samples)}}), 1},
        {"highest rate", MakeRiff({FormatChunk(1, 192000, 16), {"data", Pcm16(samples)}}), 192000},
    };
    for (const Case& c : cases)
    {
        // Shifting by one byte flips the parity of every address in the image. Whichever chunks
        // come before the samples, one of the two rounds puts them at an odd address, where they
        // cannot be used in place as 16-bit values.
        for (size_t shift = 0; shift < 2; shift++)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", image at offset " << shift);
            // The image itself at an odd address too, as a pack may give it.
            std::vector<uint8_t> storage(c.image.size() + shift);
            std::copy(c.image.begin(), c.image.end(), storage.begin() + long(shift));
            uint8_t* image = storage.data() + shift;
            SoundFX fx;
            ScopedLogCapture log;
            ASSERT_EQ(1, fx.load(image, int(c.image.size()), "fx.wav"));
            EXPECT_EQ(log.All(), "");
            EXPECT_EQ(fx.m_nRate, c.rate);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(fx.m_pData) % alignof(int16_t));
            EXPECT_TRUE(fx.m_bOwnsData);
            std::fill(storage.begin(), storage.end(), 0); // the effect no longer needs the image
            EXPECT_EQ(samples, Decoded(fx));
        }
    }
}

TEST(SoundFXLoad, TruncatedDataIsCutToTheImage)
{
    std::vector<uint8_t> image = MakeRiff({FormatChunk(1, 22050, 16), {"data", Pcm16({5, 6, 7, 8})}});
    // The data chunk's size field is at offset 40, after 12 bytes of RIFF header, 24 of format
    // chunk and the chunk's name. It now claims 65535 bytes. Of the 8 real bytes 5 remain after
    // the cut, which give 2 whole samples; the odd byte is dropped.
    image[40] = 0xFF; // data size claims far more than is there
    image[41] = 0xFF;
    image.resize(image.size() - 3); // and the last sample and a half are gone
    // Shrinking a vector keeps its old allocation, so the cut bytes would still be there to read.
    // The copy is allocated for the shorter size.
    std::vector<uint8_t> exact(image);
    SoundFX fx;
    ASSERT_EQ(1, fx.load(exact.data(), int(exact.size())));
    EXPECT_EQ(2u, fx.m_nLength);
    // A chunk size that jumps past the end ends the walk without reading there.
    std::vector<uint8_t> wild = MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {0, 0}}, {"data", Pcm16({1})}});
    // The LIST chunk now claims 0x7FFFFFF0 bytes. Adding that to its body's offset of 44 gives
    // more than a signed 32-bit integer holds, so a position computed that way would wrap. The
    // data chunk behind it is never reached, hence the refusal.
    wild[40] = 0xF0;
    wild[41] = 0xFF;
    wild[42] = 0xFF;
    wild[43] = 0x7F;
    EXPECT_EQ(0, fx.load(wild.data(), int(wild.size())));
}

TEST(SoundFXAdpcm, DecodesAHandMadeBlock)
{
    // One mono block, 6 samples: header (predictor 1, delta 20, sample1 100,
    // sample2 50), then four nibbles 0x7, 0x8, 0x1, 0xF.
    Chunk data{"data", {1}};
    AppendLE16(data.body, 20);
    AppendLE16(data.body, 100);
    AppendLE16(data.body, 50);
    // The high nibble is decoded first, so this byte gives 7 and then -8. The block is 7 + 2 = 9
    // bytes long, as the format chunk below states.
    data.body.push_back(0x78);
    data.body.push_back(0x1F);
    std::vector<uint8_t> image = MakeRiff({AdpcmFormat(1, 22050, 9, 6), data});
    SoundFX fx;
    ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
    // Predictor 1 is (512, -256): prediction = 2 s1 - s2.
    //   n=7:  200-50 = 150,   + 7*20  -> 290;  delta 614*20/256  = 47
    //   n=-8: 580-100 = 480,  - 8*47  -> 104;  delta 768*47/256  = 141
    //   n=1:  208-290 = -82,  + 141   -> 59;   delta 230*141/256 = 126
    //   n=-1: 118-104 = 14,   - 126   -> -112
    const std::vector<int16_t> expected = {50, 100, 290, 104, 59, -112};
    // The header's samples come out oldest first: sample2 (50), then sample1 (100), and only then
    // the decoded ones.
    EXPECT_EQ(expected, Decoded(fx));
    EXPECT_TRUE(fx.m_bOwnsData);
    EXPECT_FALSE(fx.m_b8Bit);
}

TEST(SoundFXAdpcm, DeltaFloorsClampsAndRoundsTowardZero)
{
    // Each case is one mono block of 8 bytes: a 7-byte header and one byte with two nibbles, so 4
    // samples. The expected values therefore start with sample2 and sample1. Predictor 2 has the
    // pair (0, 0), which leaves just nibble times delta and shows the delta by itself.
    struct Case
    {
        const char* name;
        int predictor;
        int delta;
        int sample1;
        int sample2;
        uint8_t nibbles;
        std::vector<int16_t> expected;
    };
    // In the clamping cases the second nibble is zero, yet the prediction alone is out of range
    // again: 2*32767 - 30000 = 35534, which clamps to 32767.
    const Case cases[] = {
        // 230 * 16 / 256 = 14, floored to 16: the second step adds 16, not 14.
        {"delta floors at 16", 2, 16, 0, 0, 0x11, {0, 0, 16, 16}},
        // 2*30000 - 0 + 7*3000 is far beyond 32767.
        {"sum clamps high", 1, 3000, 30000, 0, 0x70, {0, 30000, 32767, 32767}},
        {"sum clamps low", 1, 3000, -30000, 0, 0x80, {0, -30000, -32768, -32768}},
        // (-3 * 192 + 0) / 256 = -2.25 -> -2, then (-2 * 192 - 3 * 64) / 256
        // = -2.25 -> -2 again; rounding down would give -3 and -3.
        {"prediction rounds toward zero", 3, 16, -3, 0, 0x00, {0, -3, -2, -2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chunk data{"data", {uint8_t(c.predictor)}};
        AppendLE16(data.body, unsigned(c.delta));
        AppendLE16(data.body, uint16_t(int16_t(c.sample1)));
        AppendLE16(data.body, uint16_t(int16_t(c.sample2)));
        data.body.push_back(c.nibbles);
        std::vector<uint8_t> image = MakeRiff({AdpcmFormat(1, 22050, 8, 4), data});
        SoundFX fx;
        ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
        EXPECT_EQ(c.expected, Decoded(fx));
    }
}

TEST(SoundFXAdpcm, StereoBlocksInterleaveAndBadPredictorsAreRefused)
{
    // Two channels, 3 samples per block: header per channel, one nibble byte.
    Chunk data{"data", {0, 2}};
    AppendLE16(data.body, 16);
    AppendLE16(data.body, 16);
    AppendLE16(data.body, 10);
    AppendLE16(data.body, 20);
    AppendLE16(data.body, 1);
    AppendLE16(data.body, 2);
    data.body.push_back(0x1F); // channel 0: +1 x 16 on (256,0); channel 1: -1 x 16 on (0,0)
    std::vector<uint8_t> image = MakeRiff({AdpcmFormat(2, 22050, 15, 3), data});
    SoundFX fx;
    ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
    // Frames are interleaved: sample2 of both channels (1, 2), sample1 of both (10, 20), then the
    // decoded pair. Channel 0 gives 10*256/256 + 16 = 26, channel 1 gives 0 - 16 = -16.
    const std::vector<int16_t> expected = {1, 2, 10, 20, 26, -16};
    EXPECT_EQ(expected, Decoded(fx));
    EXPECT_EQ(3u, fx.m_nLength);

    // The image ends with its single 15-byte block, so this is the block's first byte. Valid
    // predictors are 0 to 6. The same effect is loaded again on purpose: after the refusal the
    // earlier samples must not be left in it.
    image[image.size() - 15] = 7; // channel 0 predictor names no pair
    EXPECT_EQ(0, fx.load(image.data(), int(image.size())));
    EXPECT_EQ(nullptr, fx.m_pData);
}

TEST(SoundFXAdpcm, ReloadFreesTheEarlierDecodeAndDropsAPartialBlock)
{
    Chunk data{"data", {0}};
    AppendLE16(data.body, 16);
    AppendLE16(data.body, 7);
    AppendLE16(data.body, 8);
    data.body.push_back(0);
    data.body.push_back(0);
    data.body.push_back(0); // a partial second block
    // The data is 10 bytes and a block is 9, so the tenth byte is too little even for a header.
    // The length has to stay 6, not 12.
    std::vector<uint8_t> image = MakeRiff({AdpcmFormat(1, 22050, 9, 6), data});
    SoundFX fx;
    ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
    EXPECT_EQ(6u, fx.m_nLength);
    ASSERT_EQ(1, fx.load(image.data(), int(image.size()))); // ASan: the first buffer is not leaked
    EXPECT_EQ(6u, fx.m_nLength);
}

std::string TempPath(const std::string& name)
{
    return std::string(TEST_BUILD_DIR) + "/sounddata_" + name;
}

TEST(SoundFXAdpcm, StaysCloseToSoxDecode)
{
    // The shell's exit status tells whether sox can be run; its output is discarded.
    if (std::system("sox --version > /dev/null 2>&1") != 0)
    {
        GTEST_SKIP() << "sox is not installed";
    }
    std::vector<int16_t> tone = soundfiles::Sine(440.0, 0.5, 22050, 1, 0.6);
    // Noise on top of the tone makes the step size keep changing, which a plain sine would
    // exercise less.
    soundfiles::Mix(&tone, soundfiles::Noise(0.5, 22050, 0.2, 7, 2.0));
    const std::string source = TempPath("source.wav");
    const std::string adpcm = TempPath("adpcm.wav");
    const std::string back = TempPath("back.raw");
    ASSERT_TRUE(soundfiles::WriteFile(source, soundfiles::MakePcmWave(22050, 1, 16, tone)));
    ASSERT_EQ(0, std::system(("sox -V1 " + source + " -e ms-adpcm " + adpcm).c_str()));
    ASSERT_EQ(0, std::system(("sox -V1 " + adpcm + " -t raw -e signed -b 16 " + back).c_str()));
    std::vector<uint8_t> image;
    std::vector<uint8_t> raw;
    ASSERT_TRUE(soundfiles::ReadFile(adpcm, &image));
    ASSERT_TRUE(soundfiles::ReadFile(back, &raw));
    SoundFX fx;
    ASSERT_EQ(1, fx.load(image.data(), int(image.size())));
    const std::vector<int16_t> ours = Decoded(fx);
    // The raw file has no header, just 16-bit mono samples, so half its byte count is the sample
    // count.
    const size_t count = raw.size() / 2;
    ASSERT_GT(count, 1000u);
    ASSERT_GE(ours.size(), count - 2048); // sox also decodes the partial last block
    // sox predicts with an arithmetic shift (rounding down), this decoder
    // with a division (rounding toward zero). The two part by an LSB on some
    // negative predictions and the predictor carries that on until the next
    // block header, which restarts both in step: so the headers agree exactly
    // and the rest stays far below the signal.
    const int samplesPerBlock = fx.m_nSamplesPerBlock;
    double errorSquares = 0.0;
    double signalSquares = 0.0;
    const size_t compared = std::min(ours.size(), count);
    for (size_t i = 0; i < compared; i++)
    {
        const int theirs = int16_t(ReadLE16(&raw[2 * i]));
        const double difference = double(theirs - ours[i]);
        errorSquares += difference * difference;
        signalSquares += double(theirs) * theirs;
        // The first two samples of each block are stored whole in its header and involve no
        // prediction, so they must match exactly.
        if (i % size_t(samplesPerBlock) < 2)
        {
            EXPECT_EQ(theirs, ours[i]) << "block header sample " << i;
        }
    }
    // These are sums of squares, so 40 dB is a factor of 10^(40/10) = 10000, an error about a
    // hundredth of the signal's amplitude.
    EXPECT_LT(errorSquares * 10000.0, signalSquares); // 40 dB below the signal
    std::remove(source.c_str());
    std::remove(adpcm.c_str());
    std::remove(back.c_str());
}

} // namespace
