/*
 * Compresses 16-bit interleaved samples to an Ogg Vorbis stream in memory. Samples go in chunks
 * into the Vorbis analysis state, come out as blocks, pass through the bitrate manager as packets,
 * and are gathered into Ogg pages whose bytes are appended to the output. The three header packets
 * go first, since a decoder needs them before any sound data.
 */
#include "OggEncoder.h"

#include <vorbis/vorbisenc.h>

namespace soundfiles
{

bool EncodeOggVorbis(const std::vector<int16_t>& interleaved, int rate, int channels, float quality,
                     std::vector<uint8_t>* out)
{
    out->clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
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
    ogg_stream_init(&stream, 12345); // a fixed serial keeps the output reproducible

    // A page only points into memory owned by the stream, so its bytes are copied before the next
    // call on that stream.
    auto append = [out](const ogg_page& page)
    {
        out->insert(out->end(), page.header, page.header + page.header_len);
        out->insert(out->end(), page.body, page.body + page.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing closes the header pages; Vorbis in Ogg requires audio to begin on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        append(page);
    }

    const size_t frames = interleaved.size() / size_t(channels);
    const size_t chunk = 1024;
    for (size_t at = 0; at <= frames; at += chunk)
    {
        const size_t count = at + chunk <= frames ? chunk : frames - at;
        if (count == 0)
        {
            vorbis_analysis_wrote(&dsp, 0); // end of the stream
        }
        else
        {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; i++)
            {
                for (int c = 0; c < channels; c++)
                {
                    // Splits the channels and scales to -1..1: -32768 becomes -1.0. In stereo, at
                    // = 1024, i = 0, c = 1 reads sample 2049.
                    buffer[c][i] = float(interleaved[(at + i) * size_t(channels) + size_t(c)]) / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, int(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1)
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    append(page);
                }
            }
        }
        if (count == 0)
        {
            break;
        }
    }
    // ogg_stream_pageout holds packets back until a page is full enough, so the rest is forced out
    // here.
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        append(page);
    }
    // info goes last because dsp keeps a pointer to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return !out->empty();
}

} // namespace soundfiles
