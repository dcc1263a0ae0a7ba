#include "ogg_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

std::vector<float> sine(double hertz, int rate, int frames, double amplitude)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * 3.14159265358979323846 * hertz * i / rate));
    return out;
}

namespace {

struct Page {
    Bytes header, body;
};

void takePage(std::vector<Page>& pages, const ogg_page& page)
{
    pages.push_back({Bytes(page.header, page.header + page.header_len), Bytes(page.body, page.body + page.body_len)});
}

}  // namespace

Bytes encodeOgg(const std::vector<std::vector<float>>& channels, int rate, int serial, int64_t declaredFrames)
{
    const int count = static_cast<int>(channels.size());
    const int frames = static_cast<int>(channels[0].size());
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, count, rate, 0.5f) != 0) throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    ogg_packet a, b, c;
    vorbis_analysis_headerout(&vd, &vc, &a, &b, &c);
    ogg_stream_packetin(&os, &a);
    ogg_stream_packetin(&os, &b);
    ogg_stream_packetin(&os, &c);
    std::vector<Page> pages;
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) takePage(pages, page);

    bool ended = false;
    for (int at = 0; !ended;) {
        const int n = std::min(512, frames - at);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int ch = 0; ch < count; ++ch)
                for (int i = 0; i < n; ++i) buffer[ch][i] = channels[ch][at + i];
        }
        vorbis_analysis_wrote(&vd, n);
        at += n;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout_fill(&os, &page, 512) != 0) {  // small pages: several per fixture
                    takePage(pages, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);

    if (declaredFrames >= 0) {
        Page& last = pages.back();
        for (int i = 0; i < 8; ++i) last.header[6 + i] = static_cast<uint8_t>(declaredFrames >> (8 * i));
        ogg_page raw{last.header.data(), static_cast<long>(last.header.size()), last.body.data(),
                     static_cast<long>(last.body.size())};
        ogg_page_checksum_set(&raw);
    }
    Bytes out;
    for (const Page& p : pages) {
        out.insert(out.end(), p.header.begin(), p.header.end());
        out.insert(out.end(), p.body.begin(), p.body.end());
    }
    return out;
}

// libvorbisenc 1.3.7 keeps a block of its set-up for more than two
// channels; that is the encoder's own and only the fixtures use it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisenc.so\n"; }

bool writeBytes(const std::string& path, const Bytes& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}
