/*
 * Synthesizes test audio in memory. Float channels go to the encoder, which hands each page to a
 * callback that copies it, and the copies are joined in order into one byte stream. Keeping the
 * pages apart until then lets a declared length be patched into the last header first.
 */
#include "ogg_fixtures.h"

#include "vorbis_encoder.h"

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
    // An ogg_page only points into libogg's buffers, which later calls reuse, so the bytes are
    // copied here.
    pages.push_back({Bytes(page.header, page.header + page.header_len), Bytes(page.body, page.body + page.body_len)});
}

}  // namespace

Bytes encodeOgg(const std::vector<std::vector<float>>& channels, int rate, int serial, int64_t declaredFrames)
{
    std::vector<const float*> planes;
    for (const std::vector<float>& channel : channels) planes.push_back(channel.data());
    VorbisSettings settings;
    settings.rate = rate;
    settings.quality = 0.5f;
    settings.serial = serial;
    settings.blockFrames = 512;
    settings.pageFill = 512;  // small pages: several per fixture
    std::vector<Page> pages;
    const bool ok = encodeVorbis(planes, static_cast<int>(channels[0].size()), settings, [&pages](const ogg_page& page) {
        takePage(pages, page);
        return true;
    });
    if (!ok) throw std::runtime_error("vorbis_encode_init_vbr");

    if (declaredFrames >= 0) {
        Page& last = pages.back();
        // Bytes 6 to 13 of an Ogg page header hold the granule position, low byte first: 1000
        // (0x3E8) becomes E8 03 and six zeros.
        for (int i = 0; i < 8; ++i) last.header[6 + i] = static_cast<uint8_t>(declaredFrames >> (8 * i));
        ogg_page raw{last.header.data(), static_cast<long>(last.header.size()), last.body.data(),
                     static_cast<long>(last.body.size())};
        // The checksum covers the patched bytes, so it is recomputed in place; a decoder would
        // reject the page otherwise.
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
    // fclose runs first, so a short write still closes the file and a failed last flush counts as
    // failure.
    return std::fclose(file) == 0 && ok;
}
