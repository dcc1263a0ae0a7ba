/*
 * Turns planar float audio into an Ogg Vorbis stream and hands out pages as they fill. Samples
 * pass through the analysis state into blocks, then packets, then the Ogg stream, which cuts the
 * pages. A refused page ends the encoding but still reaches the cleanup.
 */
#include "vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

bool encodeVorbis(const std::vector<const float*>& channels, int frames, const VorbisSettings& settings,
                  const std::function<bool(const ogg_page&)>& takePage)
{
    const int count = static_cast<int>(channels.size());
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, count, settings.rate, settings.quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& [tag, value] : settings.tags) vorbis_comment_add_tag(&vc, tag.c_str(), value.c_str());
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, settings.serial);

    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // The page points into the stream's own buffers, so takePage must write or copy it before
    // returning.
    ogg_page page;
    bool ok = true;
    while (ok && ogg_stream_flush(&os, &page) != 0) ok = takePage(page);

    const auto pageOut = [&]() {
        return settings.pageFill > 0 ? ogg_stream_pageout_fill(&os, &page, settings.pageFill)
                                     : ogg_stream_pageout(&os, &page);
    };
    bool ended = false;
    for (int at = 0; ok && !ended;) {
        const int n = std::min(settings.blockFrames, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int ch = 0; ch < count; ++ch) std::copy(channels[ch] + at, channels[ch] + at + n, buffer[ch]);
        }
        // A count of zero tells libvorbis the input is over, so that the last packet carries the
        // end mark: 2500 frames in blocks of 1024 go in as 1024, 1024, 452, then 0.
        vorbis_analysis_wrote(&vd, std::max(n, 0));
        at += std::max(n, 0);
        while (ok && vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (ok && vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ok && pageOut() != 0) {
                    ok = takePage(page);
                    // Running out of samples is not the end, as the encoder still holds audio
                    // then; the page with the end mark is.
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    // The info is cleared last because the analysis state points to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return ok;
}
