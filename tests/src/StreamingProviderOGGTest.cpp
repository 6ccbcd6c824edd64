/*
 * Checks two streaming sound providers, one fed Ogg Vorbis data and one fed WAV data, by comparing
 * the samples they output with the samples that went in. Test sounds are built in memory, wrapped
 * as files and loaded; a test then calls Start and pulls output, since playback, looping and fades
 * advance with the samples pulled and not with a clock. Sources at 22050 Hz match the output rate,
 * so their output can be compared sample for sample. Other rates go through a fixed-point step,
 * which the tests check by pitch, by a constant level or by a ramp.
 */
#include "StreamingProviderOGG.h"

#include "src/SoundFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

using soundtest::DecodeAll;
using soundtest::FileOver;
using soundtest::LeftChannel;
using soundtest::MeasureFrequency;
using soundtest::OggOf;
using soundtest::Pull;
using soundtest::Rms;

// Samples per second that the providers put out. Sample counts in the tests are seconds times this
// number, so 33075 samples are one and a half seconds.
const int kOutputRate = 22050;

// Uses EXPECT and not ASSERT because an ASSERT returns without a value, which does not compile in
// a function that returns a stream. A refused load is therefore reported here while the caller
// goes on with the stream.
std::unique_ptr<CStreamingProviderOGG> OggStream(const std::vector<uint8_t>& ogg)
{
    auto stream = std::unique_ptr<CStreamingProviderOGG>(new CStreamingProviderOGG(nullptr));
    EXPECT_EQ(1, stream->LoadStreamFromFile(FileOver(ogg), "test.ogg"));
    return stream;
}

// A left channel of `frequency` and a right channel of another pitch, so
// that reading the wrong channel shows.
std::vector<int16_t> TwoTone(double frequency, double seconds, int rate, int channels)
{
    // Half of full scale leaves headroom, so a level check on this tone sees no clipping.
    std::vector<int16_t> left = soundfiles::Sine(frequency, seconds, rate, 1, 0.5);
    if (channels == 1)
    {
        return left;
    }
    std::vector<int16_t> right = soundfiles::Sine(frequency * 2.7, seconds, rate, 1, 0.5);
    std::vector<int16_t> both;
    // The right channel is indexed by the left one's length, so both tones must be made with the
    // same duration and rate. The result is interleaved left, right.
    for (size_t i = 0; i < left.size(); i++)
    {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

TEST(OggStream, PlaysAtTheRightPitchForEveryRateAndChannelCount)
{
    struct Case
    {
        int rate;
        int channels;
        // Source frames per output sample with 8 fraction bits: rate * 256 / 22050. 11025 Hz gives
        // 128, half a frame per sample, and 48000 Hz gives 557.28, kept as 557.
        uint32_t step;
    };
    const Case cases[] = {{11025, 1, 128}, {22050, 1, 256}, {44100, 1, 512}, {11025, 2, 128},
                          {22050, 2, 256}, {44100, 2, 512}, {48000, 2, 557}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        // The tone lasts 1.5 seconds and one second is pulled, so a stream without looping does
        // not reach its end during the measurement.
        auto stream = OggStream(OggOf(TwoTone(441.0, 1.5, c.rate, c.channels), c.rate, c.channels));
        EXPECT_EQ(c.step, stream->GetStep());
        stream->Start(false);
        std::vector<int16_t> out = Pull(*stream, kOutputRate);
        // Drops 2000 samples at both ends, so the start of the sound cannot disturb the
        // measurement; 18050 samples remain.
        std::vector<int16_t> middle(out.begin() + 2000, out.end() - 2000);
        // One percent is 4.41 Hz, which lets the truncated step through. The right channel sounds
        // at 441 * 2.7 = 1190.7 Hz and falls far outside. The level below follows from a sine's
        // RMS being its peak over the square root of two: 16383.5 / 1.414 is about 11585.
        EXPECT_NEAR(441.0, MeasureFrequency(middle, kOutputRate), 441.0 * 0.01);
        // Right level, no noise from a channel or byte slip.
        EXPECT_NEAR(0.5 * 32767 / std::sqrt(2.0), Rms(middle), 800.0);
    }
}

// Volume is a factor with 7 fraction bits: 128 leaves a sample as it is, and 191 multiplies it by
// about 1.49. The tone peaks at 0.9 of full scale so that the boost has to clip.
TEST(OggStream, VolumeIsUnityAt128AndBoostedAt191)
{
    const std::vector<uint8_t> ogg = OggOf(soundfiles::Sine(300.0, 0.5, 22050, 1, 0.9), 22050, 1);
    const std::vector<int16_t> reference = DecodeAll(ogg);
    // The comparisons below take 5000 samples from the reference, so a shorter decode must end the
    // test here.
    ASSERT_GT(reference.size(), 5000u);
    auto stream = OggStream(ogg);
    stream->SetVolume(128);
    stream->Start(false);
    std::vector<int16_t> out = Pull(*stream, 5000);
    EXPECT_EQ(std::vector<int16_t>(reference.begin(), reference.begin() + 5000), out);

    // The second run is compared from reference[0] again, so Stop followed by Start has to begin
    // at the first sample.
    stream->Stop();
    stream->SetVolume(191);
    stream->Start(false);
    out = Pull(*stream, 5000);
    bool clamped = false;
    for (size_t i = 0; i < out.size(); i++)
    {
        // The shift rounds down, also below zero: -1 * 191 >> 7 is -2, where a division by 128
        // would give -1. A peak near 29490 becomes about 44004 and is cut to 32767.
        const int boosted = (reference[i] * 191) >> 7;
        ASSERT_EQ(std::min(32767, std::max(-32768, boosted)), out[i]) << i;
        clamped = clamped || boosted > 32767;
    }
    // Without this, a tone too quiet to reach the limit would pass the loop above and leave the
    // clamping untested.
    EXPECT_TRUE(clamped);
}

TEST(OggStream, LoopPointIsGapless)
{
    const std::vector<uint8_t> ogg = OggOf(soundfiles::Sine(500.0, 0.3, 22050, 1, 0.5), 22050, 1);
    const std::vector<int16_t> once = DecodeAll(ogg);
    auto stream = OggStream(ogg);
    stream->Start(true);
    const int length = int(once.size());
    // Crosses the loop point three times and goes 700 samples into the fourth round. One sample
    // dropped, repeated or silenced at a wrap would shift the rest against the modulo index.
    std::vector<int16_t> out = Pull(*stream, length * 3 + 700);
    for (int i = 0; i < int(out.size()); i++)
    {
        ASSERT_EQ(once[size_t(i % length)], out[size_t(i)]) << "sample " << i;
    }
    EXPECT_TRUE(stream->IsPlaying());
}

TEST(OggStream, EndWithoutLoopStopsRewindsAndStartReplays)
{
    const std::vector<uint8_t> ogg = OggOf(soundfiles::Sine(500.0, 0.2, 22050, 1, 0.5), 22050, 1);
    const std::vector<int16_t> once = DecodeAll(ogg);
    auto stream = OggStream(ogg);
    stream->Start(false);
    // Asks for 3000 samples more than the sound has, so the end falls inside the pull and the
    // remainder must be zeros.
    std::vector<int16_t> out = Pull(*stream, int(once.size()) + 3000);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_EQ(once, std::vector<int16_t>(out.begin(), out.begin() + long(once.size())));
    EXPECT_EQ(std::vector<int16_t>(3000, 0),
              std::vector<int16_t>(out.begin() + long(once.size()), out.end()));
    // No Stop and no new load in between: reaching the end must itself have put the stream back at
    // its first sample.
    stream->Start(false);
    out = Pull(*stream, 2000);
    EXPECT_EQ(std::vector<int16_t>(once.begin(), once.begin() + 2000), out);
}

TEST(OggStream, EndWithoutLoopPlaysEveryDecodedSampleWhateverTheLength)
{
    // Lengths that end at every offset of the output's refills and of the
    // decoder's blocks; mono, and the left channel of stereo.
    for (int channels = 1; channels <= 2; channels++)
    {
        for (int k = 0; k < 8; k++)
        {
            // Lengths grow by 124 frames, from 22050 to 22918, so the end moves by a quarter of
            // 496 samples from one round to the next.
            const int frames = 22050 + k * 124;
            SCOPED_TRACE(testing::Message() << frames << " frames, " << channels << " channel(s)");
            const std::vector<uint8_t> ogg =
                OggOf(TwoTone(440.0, double(frames) / 22050, 22050, channels), 22050, channels);
            ASSERT_FALSE(ogg.empty());
            // The provider plays the left channel of a stereo file, so the reference has to be
            // reduced to that channel before sizes and samples are compared.
            const std::vector<int16_t> once = LeftChannel(DecodeAll(ogg), channels);
            // The length went through seconds as a double, so one frame may be lost to rounding.
            // Anything shorter would mean that the reference itself is missing its tail.
            ASSERT_GE(once.size(), size_t(frames) - 1);
            auto stream = OggStream(ogg);
            stream->Start(false);
            std::vector<int16_t> out = Pull(*stream, int(once.size()) + 1500);
            EXPECT_FALSE(stream->IsPlaying());
            ASSERT_EQ(once, std::vector<int16_t>(out.begin(), out.begin() + long(once.size())));
            EXPECT_EQ(std::vector<int16_t>(1500, 0),
                      std::vector<int16_t>(out.begin() + long(once.size()), out.end()));
        }
    }
}

// Fade lengths are given in seconds and counted down in output samples. Both directions share one
// level: a fade that replaces a running one takes over from the level reached, so there is no jump
// in loudness.
TEST(OggStream, FadesCountOutputSamples)
{
    const std::vector<uint8_t> ogg = OggOf(soundfiles::Sine(500.0, 1.0, 22050, 1, 0.5), 22050, 1);
    auto stream = OggStream(ogg);
    stream->StopWithFadeOut(FIXED_FLOAT::FromInt(2)); // not playing: nothing
    EXPECT_FALSE(stream->IsFadingOut());
    // Looping is needed because the sound lasts one second while the test pulls more than three;
    // without it the stream would end during the fades.
    stream->Start(true);
    stream->StopWithFadeOut(FIXED_FLOAT::FromInt(2));
    // Two seconds at 22050 samples per second.
    EXPECT_EQ(44100, stream->GetFadeOutRemaining());
    Pull(*stream, 33075); // three quarters
    EXPECT_EQ(11025, stream->GetFadeOutRemaining());
    // The fade-out has 11025 of 44100 samples left, so the level is one quarter. The fade-in
    // starts there and has three quarters of its two seconds to go, 33075 samples.
    stream->SetFadeIn(FIXED_FLOAT::FromInt(2));
    EXPECT_FALSE(stream->IsFadingOut());
    EXPECT_EQ(33075, stream->GetFadeInRemaining()); // starts at a quarter
    // More than the 33075 samples left, so the fade-in completes and the stream plays on at full
    // level.
    Pull(*stream, 40000);
    EXPECT_EQ(0, stream->GetFadeInRemaining());
    EXPECT_TRUE(stream->IsPlaying());
}

TEST(OggStream, ZeroFadeOutPlaysOneSampleThenStops)
{
    const std::vector<uint8_t> ogg = OggOf(soundfiles::Sine(500.0, 0.5, 22050, 1, 0.5), 22050, 1);
    const std::vector<int16_t> once = DecodeAll(ogg);
    auto stream = OggStream(ogg);
    stream->Start(true);
    Pull(*stream, 496);
    stream->StopWithFadeOut(FIXED_FLOAT());
    // The first 496 samples were taken before the fade began, so the next one is once[496]. It
    // still comes out at full level, and the stop takes effect from the sample after it.
    std::vector<int16_t> out = Pull(*stream, 496);
    EXPECT_EQ(once[496], out[0]);
    EXPECT_EQ(std::vector<int16_t>(495, 0), std::vector<int16_t>(out.begin() + 1, out.end()));
    EXPECT_FALSE(stream->IsPlaying());
    stream->Start(false); // rewound
    out = Pull(*stream, 10);
    EXPECT_EQ(std::vector<int16_t>(once.begin(), once.begin() + 10), out);
}

// Stop does not cancel a running fade-out and neither does Start. The fade goes on where it was
// and then ends even a looping stream.
TEST(OggStream, RestartWithoutFadeInLetsTheFadeOutFinish)
{
    auto stream = OggStream(OggOf(soundfiles::Sine(500.0, 0.5, 22050, 1, 0.5), 22050, 1));
    stream->Start(true);
    // Raw 128 is 0.5 with 8 fraction bits, so the fade lasts 11025 samples. 2000 are used before
    // Stop, and the later pull of 11025 covers the 9025 that remain.
    stream->StopWithFadeOut(FIXED_FLOAT::FromRaw(128)); // half a second
    Pull(*stream, 2000);
    stream->Stop();
    stream->Start(true);
    EXPECT_TRUE(stream->IsFadingOut());
    Pull(*stream, 11025);
    EXPECT_FALSE(stream->IsPlaying());
}

// Once armed, reads fail for good past a limit.
class FailingFile : public CMemoryFile
{
public:
    explicit FailingFile(int limit) : m_nLimit(limit) {}
    int ReadData(void* p, int n) override
    {
        // Tests the end of the request, so a read that crosses the limit fails as a whole. With a
        // limit of 1000, ten bytes at position 990 are read and twenty are refused. Reads that
        // stay below the limit succeed even when armed.
        if (armed && GetCurPos() + n > m_nLimit)
        {
            return -1;
        }
        return CMemoryFile::ReadData(p, n);
    }
    // Starts as false so that the provider can open the stream; the test sets it after loading.
    bool armed = false;

private:
    // Byte offset from the start of the file.
    int m_nLimit;
};

// The pulls must return, and the output must stay below a loudness bound. Being refused at load is
// an accepted outcome for the damaged data.
TEST(OggStream, DamagedDataNeitherHangsNorFloodsNoise)
{
    const std::vector<int16_t> tone = soundfiles::Sine(500.0, 2.0, 22050, 1, 0.3);
    const std::vector<uint8_t> good = OggOf(tone, 22050, 1);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> scrambled = good;
    // Overwrites 400 bytes from one third of the file on with a fixed pattern, so a failure
    // repeats in the same way. The file needs at least 600 bytes for this range to fit.
    for (size_t i = scrambled.size() / 3; i < scrambled.size() / 3 + 400; i++)
    {
        scrambled[i] = uint8_t(i * 37);
    }
    const Case cases[] = {{"truncated", truncated}, {"scrambled", scrambled}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto stream = std::unique_ptr<CStreamingProviderOGG>(new CStreamingProviderOGG(nullptr));
        if (!stream->LoadStreamFromFile(FileOver(c.bytes), "bad.ogg"))
        {
            continue; // refused at load: fine too
        }
        stream->Start(true);
        std::vector<int16_t> out = Pull(*stream, 22050 * 6); // returns: no hang
        // The bound is the peak of the tone, about 9830, while the RMS of the intact tone is about
        // 6950. Loud noise over a long stretch would exceed it.
        EXPECT_LT(Rms(out), 0.3 * 32767);
    }
    // A file whose reads fail from some point on, for good.
    const std::vector<uint8_t> bytes = good;
    // Kept as a raw pointer because the test must reach the object after handing it over. Arming
    // it has an effect only if the provider goes on reading from this same object.
    FailingFile* failing = new FailingFile(int(bytes.size() / 2));
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    failing->Attach(copy, int(bytes.size()));
    CStreamingProviderOGG stream(nullptr);
    ASSERT_EQ(1, stream.LoadStreamFromFile(failing, "failing.ogg"));
    // Must come after the load, which may need data beyond the limit.
    failing->armed = true;
    stream.Start(true);
    // Three seconds is longer than the two-second tone, so playback has to run into the failing
    // reads. Looping is on, and the stream must stop all the same.
    Pull(stream, 22050 * 3);
    EXPECT_FALSE(stream.IsPlaying());
}

TEST(OggStream, RefusesWhatIsNotOggVorbis)
{
    CStreamingProviderOGG stream(nullptr);
    EXPECT_EQ(0, stream.LoadStreamFromFile(FileOver(std::vector<uint8_t>(5000, 7)), "noise.ogg"));
    EXPECT_EQ(0, stream.LoadStreamFromFile(FileOver({}), "empty.ogg"));
    // Start after a refused load must leave the stream not playing.
    stream.Start(true);
    EXPECT_FALSE(stream.IsPlaying());
}

// The WAV counterpart of OggStream: a refused load is reported here, and the caller still gets the
// stream.
std::unique_ptr<CStreamingProviderWAV> WavStream(const std::vector<uint8_t>& wav)
{
    auto stream = std::unique_ptr<CStreamingProviderWAV>(new CStreamingProviderWAV(nullptr));
    EXPECT_EQ(1, stream->LoadStreamFromFile(FileOver(wav), "test.wav"));
    return stream;
}

TEST(WavStream, AddsTheFileAtItsOwnLevelAndLoops)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 1000; i++)
    {
        // Values run from -15000 to 14970 without repeating, so a sample taken from a wrong
        // position cannot match by chance.
        samples.push_back(int16_t(i * 30 - 15000));
    }
    auto stream = WavStream(soundfiles::MakePcmWave(22050, 1, 16, samples));
    stream->Start(true);
    // Two full rounds and half of a third, so the loop point is crossed twice.
    std::vector<int16_t> out = Pull(*stream, 2500);
    for (int i = 0; i < 2500; i++)
    {
        ASSERT_EQ(samples[size_t(i % 1000)], out[size_t(i)]) << i;
    }
}

TEST(WavStream, OddRatesStayFrameAligned)
{
    // Left always 1000, right always -1000: any byte or channel slip shows.
    struct Case
    {
        int rate;
        int channels;
        int bits;
    };
    const Case cases[] = {{48000, 2, 16}, {32000, 1, 16}, {32000, 2, 16}, {11025, 2, 16}, {48000, 2, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << "/" << c.channels << "/" << c.bits);
        std::vector<int16_t> samples;
        // One second of sound, while three are pulled: the alignment must also survive the loop
        // point.
        for (int i = 0; i < c.rate; i++)
        {
            samples.push_back(1024);
            if (c.channels == 2)
            {
                samples.push_back(-1024);
            }
        }
        auto stream = WavStream(soundfiles::MakePcmWave(c.rate, c.channels, c.bits, samples));
        stream->Start(true);
        std::vector<int16_t> out = Pull(*stream, 22050 * 3);
        // 8-bit samples are unsigned: 1024 >> 8 is 4, stored as 132, and 132 * 256 - 32768 is 1024
        // again. The low byte of 1024 is zero, so nothing is lost and both branches expect the
        // same value.
        const int expected = c.bits == 8 ? (((1024 >> 8) + 128) * 256 - 32768) : 1024;
        for (size_t i = 0; i < out.size(); i++)
        {
            ASSERT_EQ(expected, out[i]) << i;
        }
    }
}

TEST(WavStream, EveryOutputSampleReadsTheFrameItsPositionIsIn)
{
    // A ramp: each source frame holds its own value, so a sample read from
    // the frame before shows. The position of output sample n is n x step
    // source frames, whatever the refills are.
    struct Case
    {
        int rate;
        int channels;
        int bits;
        // Output samples asked for at a time. 97 samples at a step of 128 cover 48.5 source
        // frames, so a refill starts in the middle of a frame and the fraction has to be carried
        // over.
        int refill;
    };
    const Case cases[] = {
        {8000, 1, 16, 496},  {12000, 1, 16, 496}, {16000, 1, 16, 496}, {8000, 2, 16, 496},
        {16000, 2, 16, 331}, {12000, 1, 8, 496},  {11025, 1, 16, 97},  {44100, 2, 16, 496},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.rate << " Hz, " << c.channels << " ch, " << c.bits << " bit, refill " << c.refill);
        const int frames = c.rate;
        std::vector<int16_t> samples;
        for (int i = 0; i < frames; i++)
        {
            // 8-bit keeps only the high byte: step the ramp by 256 there.
            const int16_t value = int16_t(c.bits == 8 ? ((i % 200) - 100) * 256 : i - 16000);
            samples.push_back(value);
            if (c.channels == 2)
            {
                samples.push_back(int16_t(-value));
            }
        }
        auto stream = WavStream(soundfiles::MakePcmWave(c.rate, c.channels, c.bits, samples));
        stream->Start(false);
        const uint32_t step = stream->GetStep();
        // At 44100 Hz the step is 512, which gives 22050 - 1 samples; the last one reads frame
        // 44096 of 44100.
        const int count = int((uint64_t(frames) << 8) / step) - 1; // ends within the data
        std::vector<int16_t> out = Pull(*stream, count, c.refill);
        for (int n = 0; n < count; n++)
        {
            // Drops the fraction of the position: at step 128, sample 3 is at 384 / 256 = 1.5 and
            // reads frame 1.
            const size_t frame = size_t((uint64_t(n) * step) >> 8);
            ASSERT_EQ(samples[frame * size_t(c.channels)], out[size_t(n)]) << "sample " << n;
        }
    }
}

TEST(WavStream, NonLoopingEndFillsSilenceAndStops)
{
    auto stream = WavStream(soundfiles::MakePcmWave(22050, 1, 16, std::vector<int16_t>(300, 777)));
    stream->Start(false);
    std::vector<int16_t> out = Pull(*stream, 496);
    // Index 299 is the last of the 300 samples, and silence must begin right behind it.
    EXPECT_EQ(777, out[299]);
    EXPECT_EQ(0, out[300]);
    EXPECT_FALSE(stream->IsPlaying());
    // Stop on a stream that has already ended must not prevent the next Start from playing.
    stream->Stop();
    stream->Start(false);
    EXPECT_EQ(777, Pull(*stream, 4)[0]);
}

// The format chunk must come first, a data chunk must exist, and sizes must stay inside the file.
// A format with three channels or 24 bits is refused as well.
TEST(WavStream, RefusesBadHeaders)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    using soundfiles::Chunk;
    using soundfiles::FormatChunk;
    using soundfiles::MakeRiff;
    const Case cases[] = {
        {"24-bit", MakeRiff({FormatChunk(1, 22050, 24), {"data", {0, 0, 0}}})},
        {"three channels", MakeRiff({FormatChunk(3, 22050, 16), {"data", {0, 0}}})},
        {"no data", MakeRiff({FormatChunk(1, 22050, 16), {"LIST", {0, 0}}})},
        {"junk first", MakeRiff({{"JUNK", {0, 0}}, FormatChunk(1, 22050, 16), {"data", {0, 0}}})},
        {"chunk past the end",
         MakeRiff({FormatChunk(1, 22050, 16), {"LIST", std::vector<uint8_t>(4, 0xFF)}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        if (std::string(c.name) == "chunk past the end")
        {
            // The RIFF header takes 12 bytes and the format chunk 24, so the LIST tag is at 36 and
            // its little-endian size at 40. The size was 4; with three bytes set it becomes
            // 0xFFFFFF, far past the end.
            bytes[40] = bytes[41] = bytes[42] = 0xFF;
        }
        CStreamingProviderWAV stream(nullptr);
        EXPECT_EQ(0, stream.LoadStreamFromFile(FileOver(bytes), "bad.wav"));
    }
}

} // namespace

TEST(WavStream, OnlyPlainPcmStreamsAndTheirChunksWithOrWithoutPadBytes)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 64; i++)
    {
        samples.push_back(int16_t(i * 400 - 12000));
    }
    soundfiles::Chunk data{"data", {}};
    for (int16_t sample : samples)
    {
        // WAV stores the low byte first: -12000 is 0xD120 and is written as 0x20, 0xD1.
        data.body.push_back(uint8_t(uint16_t(sample) & 0xFF));
        data.body.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    // An odd chunk before the samples: written with its pad byte, and without.
    const soundfiles::Chunk note{"note", {'h', 'i', '!'}};
    struct Case
    {
        const char* name;
        std::vector<uint8_t> file;
        // Expected return value of the load: 1 for accepted, 0 for refused.
        int loads;
    };
    // The refused entries differ from the first one in the format tag alone, the fourth argument
    // of FormatChunk, so the tag must cause the refusal. The three-byte note puts the data chunk
    // at an odd offset when no pad byte is written, and the reader has to find it either way.
    const Case cases[] = {
        {"pcm", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16), data}), 1},
        {"odd chunk padded", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16), note, data}, true),
         1},
        {"odd chunk unpadded", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16), note, data}), 1},
        {"a-law", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16, 6), data}), 0},
        {"mu-law", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16, 7), data}), 0},
        {"ms-adpcm", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16, 2), data}), 0},
        {"float", soundfiles::MakeRiff({soundfiles::FormatChunk(1, 22050, 16, 3), data}), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CStreamingProviderWAV stream(nullptr);
        ASSERT_EQ(c.loads, stream.LoadStreamFromFile(FileOver(c.file), c.name));
        if (c.loads)
        {
            stream.Start(false);
            // A successful load is not enough for the odd chunks: a data start that is one byte
            // off would load and play wrong values.
            std::vector<int16_t> out = Pull(stream, int(samples.size()));
            for (size_t i = 0; i < samples.size(); i++)
            {
                ASSERT_EQ(samples[i], out[i]) << i;
            }
        }
    }
}
