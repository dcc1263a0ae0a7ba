// Writes the game's icon, drawn from the game's own lander image, in every
// size the systems ask for:
//   make_icon FOLDER
// makes FOLDER/quorvalindrex-N.png for N in 16, 24, 32, 48, 64, 128, 256
// (the Linux menu and the web page take these) and FOLDER/quorvalindrex.ico
// with all of them (the Windows program's icon group), and the two sizes a
// phone asks of an installable page, 192 and 512, which the page's manifest
// names. The same bytes on every build.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform.h"
#include "world/icon.h"
#include "world/images.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32be(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void put16le(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32le(Bytes& out, uint32_t v)
{
    put16le(out, v & 0xFFFF);
    put16le(out, v >> 16);
}

uint32_t crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void chunk(Bytes& png, const char* type, const Bytes& data)
{
    put32be(png, static_cast<uint32_t>(data.size()));
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put32be(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (not compressed) blocks.
Bytes stored(const Bytes& raw)
{
    Bytes zlib = {0x78, 0x01};
    for (size_t at = 0; at == 0 || at < raw.size(); at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        put16le(zlib, static_cast<uint32_t>(length));
        put16le(zlib, static_cast<uint32_t>(~length & 0xFFFF));
        zlib.insert(zlib.end(), raw.begin() + at, raw.begin() + at + length);
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(zlib, (b << 16) | a);
    return zlib;
}

// The image data of the installed page's sizes, which phones download,
// packed by zlib at its best.
Bytes packed(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    out.resize(size);
    return out;
}

// A PNG of 8-bit RGBA. The image data is a zlib stream of stored (not
// compressed) blocks, or, for the installed page's sizes, a packed one.
Bytes png(const std::vector<uint32_t>& argb, int size, bool compressed)
{
    Bytes raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < size; ++x) {
            const uint32_t p = argb[static_cast<size_t>(y) * size + x];
            for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>(p >> shift));
        }
    }
    Bytes zlib = compressed ? packed(raw) : stored(raw);
    if (zlib.empty()) return {};

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, size);
    put32be(header, size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

// One icon of an .ico file as Windows reads it: a 32-bit bitmap, bottom row
// first, whose alpha gives the shape, and the 1-bit mask that older readers
// take instead.
Bytes icoBitmap(const std::vector<uint32_t>& argb, int size)
{
    const int maskStride = (size + 31) / 32 * 4;
    Bytes out;
    put32le(out, 40);        // header size
    put32le(out, size);      // width
    put32le(out, 2 * size);  // height: the colours and the mask
    put16le(out, 1);         // planes
    put16le(out, 32);        // bits per pixel
    put32le(out, 0);         // no compression
    put32le(out, static_cast<uint32_t>(size * size * 4 + maskStride * size));
    for (int i = 0; i < 4; ++i) put32le(out, 0);
    for (int y = size - 1; y >= 0; --y)
        for (int x = 0; x < size; ++x) put32le(out, argb[static_cast<size_t>(y) * size + x]);
    for (int y = size - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if ((argb[static_cast<size_t>(y) * size + x] >> 24) == 0) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

Bytes ico(const std::vector<platform::Icon>& icons)
{
    Bytes out;
    put16le(out, 0);
    put16le(out, 1);  // an icon file
    put16le(out, static_cast<uint32_t>(icons.size()));
    std::vector<Bytes> bitmaps;
    for (const platform::Icon& icon : icons) bitmaps.push_back(icoBitmap(icon.pixels, icon.size));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * icons.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        const int size = icons[i].size;
        out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));  // 0 stands for 256
        out.push_back(static_cast<uint8_t>(size == 256 ? 0 : size));
        out.push_back(0);  // no palette
        out.push_back(0);
        put16le(out, 1);   // planes
        put16le(out, 32);  // bits per pixel
        put32le(out, static_cast<uint32_t>(bitmaps[i].size()));
        put32le(out, offset);
        offset += static_cast<uint32_t>(bitmaps[i].size());
    }
    for (const Bytes& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

bool write(const std::string& path, const Bytes& bytes)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The images need no window and no started platform.
    const platform::Image ship = createImages().ship;
    const std::vector<platform::Icon> icons = gameIcons(ship);
    const auto writePng = [&](const platform::Icon& icon, bool compressed) {
        const std::string path = folder + "/quorvalindrex-" + std::to_string(icon.size) + ".png";
        const Bytes bytes = png(icon.pixels, icon.size, compressed);
        if (bytes.empty()) {
            std::fprintf(stderr, "%s: zlib could not pack the picture\n", path.c_str());
            return false;
        }
        if (write(path, bytes)) return true;
        std::perror(path.c_str());
        return false;
    };
    for (const platform::Icon& icon : icons)
        if (!writePng(icon, false)) return 1;
    // The installed page's, for a phone's launcher and splash screen.
    for (int size : {192, 512})
        if (!writePng({size, iconPicture(ship, size)}, true)) return 1;
    if (!write(folder + "/quorvalindrex.ico", ico(icons))) {
        std::perror((folder + "/quorvalindrex.ico").c_str());
        return 1;
    }
    return 0;
}
