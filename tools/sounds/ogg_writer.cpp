// libvorbisenc in its plain encode loop: headers, then analysis blocks, pages out as they fill.
#include "ogg_writer.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace tools::ogg {

namespace {
// A page only points into the stream's own buffers, which later calls reuse, so both parts are
// copied at once.
void put(std::vector<std::uint8_t>& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
}  // namespace

std::vector<std::uint8_t> encode(std::span<const float> samples, std::uint32_t rate, float quality, int serial,
                                 int channels) {
    // Any count other than 2 is treated as mono.
    channels = channels == 2 ? 2 : 1;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), quality);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);

    std::vector<std::uint8_t> out;
    ogg_packet header, comments, codebooks;
    // A Vorbis stream must begin with these three packets in this order. Flushing them afterwards
    // closes their last page, so audio starts on a fresh one.
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page)) put(out, page);

    constexpr std::size_t kChunk = 1024;
    std::size_t at = 0;
    bool eos = false;
    while (!eos) {
        const auto width = static_cast<std::size_t>(channels);
        // at counts floats while n counts frames. 2500 mono samples give 1024, 1024, 452 and then
        // 0; an unpaired last float in stereo is dropped.
        std::size_t n = std::min(kChunk, (samples.size() - at) / width);  // frames
        if (n == 0) {
            // Writing zero frames declares the end of input, which lets the encoder release its
            // remaining blocks and mark the last packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t c = 0; c < width; ++c) buffer[c][i] = samples[at + i * width + c];
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n * width;
        }
        // A chunk may complete no block or several, since block sizes are the encoder's choice.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page)) {
                    put(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // Guarantees that the loop ends after the final chunk even if no end page came out above,
        // and saves what is still queued.
        if (n == 0 && !eos) {
            while (ogg_stream_flush(&os, &page)) put(out, page);
            eos = true;
        }
    }
    // Torn down in reverse order of setup, because the block refers to the dsp state and that to
    // the info.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace tools::ogg
