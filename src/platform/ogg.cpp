// Ogg Vorbis files decoded completely into 16-bit PCM.
//
// This file uses nothing of SDL, so the fuzz target can build it alone.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace platform {

namespace {

// A hostile header may declare any length; nothing longer than this is
// believed, and nothing is reserved before the samples actually arrive.
constexpr long long longestSeconds = 30 * 60;
constexpr long highestRate = 384000;

// Samples per channel asked of the decoder beyond what is already decoded;
// the buffer grows as the stream proves it holds them.
constexpr long long growthFrames = 1 << 16;

// ------------------------------------------------------------ streams

struct FileStream {
    FILE* file = nullptr;
};

size_t fileRead(void* into, size_t size, size_t count, void* source)
{
    return std::fread(into, size, count, static_cast<FileStream*>(source)->file);
}

int fileSeek(void* source, ogg_int64_t offset, int whence)
{
    return fseeko(static_cast<FileStream*>(source)->file, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

long fileTell(void* source) { return static_cast<long>(ftello(static_cast<FileStream*>(source)->file)); }

// The decoder does not own the stream: the loader closes it after the decoder.
int noClose(void*) { return 0; }

struct MemoryStream {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
};

size_t memoryRead(void* into, size_t size, size_t count, void* source)
{
    auto& m = *static_cast<MemoryStream*>(source);
    if (size == 0) return 0;
    const size_t items = std::min(count, (m.size - m.position) / size);
    if (items > 0) std::memcpy(into, m.bytes + m.position, items * size);
    m.position += items * size;
    return items;
}

int memorySeek(void* source, ogg_int64_t offset, int whence)
{
    auto& m = *static_cast<MemoryStream*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(m.position);
    else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(m.size);
    else if (whence != SEEK_SET) return -1;
    if (offset < -base || offset > static_cast<ogg_int64_t>(m.size) - base) return -1;
    m.position = static_cast<size_t>(base + offset);
    return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->position); }

// ------------------------------------------------------------ decoding

const char* openError(int code)
{
    switch (code) {
    case OV_EREAD: return "cannot be read";
    case OV_ENOTVORBIS: return "is not Ogg Vorbis";
    case OV_EVERSION: return "has an unknown Vorbis version";
    case OV_EBADHEADER: return "has a damaged Vorbis header";
    default: return "cannot be decoded";
    }
}

// Left and right weights of each channel in the Vorbis channel order for
// three to eight channels; beyond eight the order is undefined and only the
// first two channels are kept.
struct Weights {
    std::array<float, 8> left{};
    std::array<float, 8> right{};
};

Weights downmixWeights(int channels)
{
    constexpr float f = 1.0f, h = 0.70710678f, n = 0.0f;  // full, half power, none
    Weights w;
    switch (channels) {
    case 3: w.left = {f, h, n}; w.right = {n, h, f}; break;                            // L C R
    case 4: w.left = {f, n, h, n}; w.right = {n, f, n, h}; break;                      // L R RL RR
    case 5: w.left = {f, h, n, h, n}; w.right = {n, h, f, n, h}; break;                // L C R RL RR
    case 6: w.left = {f, h, n, h, n, n}; w.right = {n, h, f, n, h, n}; break;          // + LFE
    case 7: w.left = {f, h, n, h, n, 0.5f, n}; w.right = {n, h, f, n, h, 0.5f, n}; break;  // L C R SL SR RC LFE
    case 8: w.left = {f, h, n, h, n, h, n, n}; w.right = {n, h, f, n, h, n, h, n}; break;  // L C R SL SR RL RR LFE
    default: w.left = {f, n}; w.right = {n, f}; break;
    }
    // Scaled so that no channel at full scale can clip the mix.
    float sumLeft = 0, sumRight = 0;
    for (int c = 0; c < 8; ++c) sumLeft += w.left[c], sumRight += w.right[c];
    for (int c = 0; c < 8; ++c) w.left[c] /= sumLeft, w.right[c] /= sumRight;
    return w;
}

int16_t toSample(float value)
{
    const long rounded = std::lround(value);
    return static_cast<int16_t>(std::clamp(rounded, -32768L, 32767L));
}

bool fail(Sound& out, std::string& why, const std::string& reason)
{
    out = Sound{};
    why = reason;
    return false;
}

bool decode(OggVorbis_File& vf, bool loop, Sound& out, std::string& why)
{
    const vorbis_info* info = ov_info(&vf, 0);
    const ogg_int64_t declared = ov_pcm_total(&vf, 0);
    if (info == nullptr || declared < 0) return fail(out, why, "has no readable length");
    const int channels = info->channels;
    const long rate = info->rate;
    if (channels < 1 || rate < 1 || rate > highestRate) return fail(out, why, "has an unusable channel count or rate");
    if (declared == 0) return fail(out, why, "holds no sound");
    if (declared > longestSeconds * rate) return fail(out, why, "declares more than thirty minutes of sound");

    const int kept = channels == 1 ? 1 : 2;
    const int frameBytes = channels * 2;
    std::vector<int16_t> samples;
    std::vector<int16_t> wide;  // one read of more than two channels, before the mix-down
    const Weights weights = downmixWeights(channels);
    // Room for the declared length is only reserved, never touched ahead of
    // the samples, and only up to ten minutes: a lying header costs nothing.
    samples.reserve(static_cast<size_t>(std::min<long long>(declared, 10 * 60 * 48000) * kept));
    long long filled = 0;  // samples per channel
    int bitstream = 0;
    while (filled < declared) {
        const long long missing = declared - filled;
        const long long frames = std::min(missing, growthFrames);
        int16_t* into;
        if (channels <= 2) {
            samples.resize(static_cast<size_t>((filled + frames) * kept));
            into = samples.data() + filled * kept;
        } else {
            wide.resize(static_cast<size_t>(frames * channels));
            into = wide.data();
        }
        const long got = ov_read(&vf, reinterpret_cast<char*>(into), static_cast<int>(frames * frameBytes), 0, 2, 1,
                                 &bitstream);
        if (got < 0) return fail(out, why, "is damaged");
        // The end of the stream, or of the first bitstream, before the
        // declared length: the file holds less than it claims.
        if (got == 0 || bitstream != 0) return fail(out, why, "holds fewer samples than it declares");
        const long long gotFrames = got / frameBytes;
        if (channels > 2) {
            samples.resize(static_cast<size_t>((filled + gotFrames) * 2));
            int16_t* to = samples.data() + filled * 2;
            for (long long i = 0; i < gotFrames; ++i) {
                const int16_t* from = wide.data() + i * channels;
                float left = 0, right = 0;
                for (int c = 0; c < std::min(channels, 8); ++c) {
                    left += weights.left[c] * from[c];
                    right += weights.right[c] * from[c];
                }
                to[2 * i] = toSample(left);
                to[2 * i + 1] = toSample(right);
            }
        }
        filled += gotFrames;
    }
    samples.resize(static_cast<size_t>(filled * kept));
    out.samples = std::move(samples);
    out.channels = kept;
    out.rate = static_cast<int>(rate);
    out.loop = loop;
    return true;
}

bool openAndDecode(void* source, ov_callbacks callbacks, bool loop, Sound& out, std::string& why)
{
    OggVorbis_File vf;
    const int opened = ov_open_callbacks(source, &vf, nullptr, 0, callbacks);
    if (opened != 0) return fail(out, why, openError(opened));
    const bool ok = decode(vf, loop, out, why);
    ov_clear(&vf);
    return ok;
}

}  // namespace

bool loadOggSound(const std::string& fileName, bool loop, Sound& out, std::string& why)
{
    FileStream stream{std::fopen(fileName.c_str(), "rb")};
    if (stream.file == nullptr) return fail(out, why, std::string("cannot be opened: ") + std::strerror(errno));
    const ov_callbacks callbacks{fileRead, fileSeek, noClose, fileTell};
    const bool ok = openAndDecode(&stream, callbacks, loop, out, why);
    std::fclose(stream.file);
    return ok;
}

bool decodeOggSound(const uint8_t* bytes, size_t size, bool loop, Sound& out, std::string& why)
{
    MemoryStream stream{bytes, size, 0};
    const ov_callbacks callbacks{memoryRead, memorySeek, noClose, memoryTell};
    return openAndDecode(&stream, callbacks, loop, out, why);
}

}  // namespace platform
