#include "SoundFiles.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace soundfiles {

namespace {

const double kPi = 3.14159265358979323846;

void PutU16(std::vector<uint8_t>* out, unsigned v) {
    out->push_back(uint8_t(v & 0xFF));
    out->push_back(uint8_t((v >> 8) & 0xFF));
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

int16_t ClampSample(double v) {
    if (v > 32767.0) {
        return 32767;
    }
    if (v < -32768.0) {
        return -32768;
    }
    return int16_t(std::lround(v));
}

}  // namespace

std::vector<uint8_t> MakeRiff(const std::vector<Chunk>& chunks, bool padOdd) {
    std::vector<uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.begin() + 4);
        PutU32(&out, uint32_t(chunk.body.size()));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        if (padOdd && chunk.body.size() % 2 == 1) {
            out.push_back(0);
        }
    }
    const uint32_t riffSize = uint32_t(out.size() - 8);
    for (int i = 0; i < 4; i++) {
        out[4 + i] = uint8_t((riffSize >> (8 * i)) & 0xFF);
    }
    return out;
}

Chunk FormatChunk(int channels, int rate, int bits, int tag) {
    Chunk chunk{"fmt ", {}};
    const int blockAlign = channels * ((bits + 7) / 8);
    PutU16(&chunk.body, unsigned(tag));
    PutU16(&chunk.body, unsigned(channels));
    PutU32(&chunk.body, uint32_t(rate));
    PutU32(&chunk.body, uint32_t(rate * blockAlign));
    PutU16(&chunk.body, unsigned(blockAlign));
    PutU16(&chunk.body, unsigned(bits));
    return chunk;
}

std::vector<uint8_t> MakePcmWave(int rate, int channels, int bits, const std::vector<int16_t>& interleaved) {
    Chunk data{"data", {}};
    for (int16_t sample : interleaved) {
        if (bits == 8) {
            data.body.push_back(uint8_t((sample >> 8) + 128));
        } else {
            PutU16(&data.body, uint16_t(sample));
        }
    }
    return MakeRiff({FormatChunk(channels, rate, bits), data});
}

std::vector<int16_t> Sine(double frequency, double seconds, int rate, int channels, double amplitude) {
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    out.reserve(size_t(frames * channels));
    for (int i = 0; i < frames; i++) {
        const double v = amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * i / rate);
        for (int c = 0; c < channels; c++) {
            out.push_back(ClampSample(v));
        }
    }
    return out;
}

std::vector<int16_t> Sweep(double from, double to, double seconds, int rate, double amplitude) {
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    double phase = 0.0;
    for (int i = 0; i < frames; i++) {
        const double t = double(i) / frames;
        phase += 2.0 * kPi * (from + (to - from) * t) / rate;
        const double envelope = 1.0 - t;
        out.push_back(ClampSample(amplitude * envelope * 32767.0 * std::sin(phase)));
    }
    return out;
}

std::vector<int16_t> Noise(double seconds, int rate, double amplitude, uint32_t seed, double decayPerSecond) {
    const int frames = int(seconds * rate);
    std::vector<int16_t> out;
    uint32_t state = seed != 0 ? seed : 1;
    double low = 0.0;
    for (int i = 0; i < frames; i++) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const double white = (double(state) / 4294967295.0) * 2.0 - 1.0;
        low = low * 0.7 + white * 0.3;  // a little darker than white noise
        const double envelope = std::exp(-decayPerSecond * double(i) / rate);
        out.push_back(ClampSample(amplitude * envelope * 32767.0 * low * 2.0));
    }
    return out;
}

std::vector<int16_t> Melody(const std::vector<double>& notes, double noteSeconds, int rate, int channels,
                            double amplitude) {
    const int noteFrames = int(noteSeconds * rate);
    const int ramp = rate / 200;  // 5 ms attack and release: no clicks between notes
    std::vector<int16_t> out;
    for (size_t n = 0; n < notes.size(); n++) {
        for (int i = 0; i < noteFrames; i++) {
            double envelope = 1.0;
            if (i < ramp) {
                envelope = double(i) / ramp;
            } else if (i > noteFrames - ramp) {
                envelope = double(noteFrames - i) / ramp;
            }
            double v = 0.0;
            if (notes[n] > 0.0) {
                const double t = double(i) / rate;
                v = std::sin(2.0 * kPi * notes[n] * t) + 0.3 * std::sin(4.0 * kPi * notes[n] * t);
            }
            for (int c = 0; c < channels; c++) {
                // The second channel a little quieter, so that the two differ.
                const double gain = c == 0 ? 1.0 : 0.6;
                out.push_back(ClampSample(amplitude * envelope * gain * 32767.0 * v / 1.3));
            }
        }
    }
    return out;
}

void Mix(std::vector<int16_t>* a, const std::vector<int16_t>& b) {
    if (a->size() < b.size()) {
        a->resize(b.size(), 0);
    }
    for (size_t i = 0; i < b.size(); i++) {
        (*a)[i] = ClampSample(double((*a)[i]) + double(b[i]));
    }
}

bool EncodeOggVorbis(const std::vector<int16_t>& interleaved, int rate, int channels, float quality,
                     std::vector<uint8_t>* out) {
    out->clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 12345);  // a fixed serial keeps the output reproducible

    auto append = [out](const ogg_page& page) {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }

    const size_t frames = interleaved.size() / size_t(channels);
    const size_t chunk = 1024;
    for (size_t at = 0; at <= frames; at += chunk) {
        const size_t count = at + chunk <= frames ? chunk : frames - at;
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of the stream
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; i++) {
                for (int c = 0; c < channels; c++) {
                    buffer[c][i] = float(interleaved[(at + i) * size_t(channels) + size_t(c)]) / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, int(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                }
            }
        }
        if (count == 0) {
            break;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return !out->empty();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes->clear();
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        bytes->insert(bytes->end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

}  // namespace soundfiles
