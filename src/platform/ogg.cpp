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
#include <memory>

#include "downloads.h"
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

}  // namespace

// An Ogg Vorbis stream on its way into memory. Each step asks the decoder
// for everything still missing, which it answers with at most one packet,
// so a step is short enough to run between two frames.
struct OggDecoding {
    FileStream file;
    MemoryStream memory;
    ov_callbacks callbacks{};
    void* source = nullptr;
    bool loop = false;
    std::string fileName;  // empty: the bytes are in memory

    OggVorbis_File vf{};
    bool opened = false;
    bool finished = false;
    long long declared = 0;  // samples per channel
    int channels = 0;
    long rate = 0;
    int kept = 0;            // channels kept: one, or two
    Weights weights;
    std::vector<int16_t> samples;
    std::vector<int16_t> wide;  // one read of more than two channels, before the mix-down
    long long filled = 0;       // samples per channel
    int bitstream = 0;

    ~OggDecoding()
    {
        if (opened) ov_clear(&vf);
        if (file.file != nullptr) std::fclose(file.file);
    }
};

namespace {

// Ends the decoding without a sound; returns that it is over.
bool finish(OggDecoding& d, Sound& out, std::string& why, const std::string& reason)
{
    d.finished = true;
    fail(out, why, reason);
    return true;
}

// Opens the file once it is there (in the page it may still be on its way:
// not done yet), then the decoder, and checks what the stream declares.
bool openStep(OggDecoding& d, Sound& out, std::string& why)
{
    if (!d.fileName.empty() && d.file.file == nullptr) {
        std::string missing;
        switch (detail::fileArrival(d.fileName, missing)) {
        case detail::Arrival::onItsWay: return false;
        case detail::Arrival::missing: return finish(d, out, why, missing);
        case detail::Arrival::here: break;
        }
        d.file.file = std::fopen(d.fileName.c_str(), "rb");
        if (d.file.file == nullptr) return finish(d, out, why, std::string("cannot be opened: ") + std::strerror(errno));
    }
    const int opened = ov_open_callbacks(d.source, &d.vf, nullptr, 0, d.callbacks);
    if (opened != 0) return finish(d, out, why, openError(opened));
    d.opened = true;
    const vorbis_info* info = ov_info(&d.vf, 0);
    d.declared = ov_pcm_total(&d.vf, 0);
    if (info == nullptr || d.declared < 0) return finish(d, out, why, "has no readable length");
    d.channels = info->channels;
    d.rate = info->rate;
    if (d.channels < 1 || d.rate < 1 || d.rate > highestRate)
        return finish(d, out, why, "has an unusable channel count or rate");
    if (d.declared == 0) return finish(d, out, why, "holds no sound");
    if (d.declared > longestSeconds * d.rate) return finish(d, out, why, "declares more than thirty minutes of sound");
    d.kept = d.channels == 1 ? 1 : 2;
    d.weights = downmixWeights(d.channels);
    // Room for the declared length is only reserved, never touched ahead of
    // the samples, and only up to ten minutes: a lying header costs nothing.
    d.samples.reserve(static_cast<size_t>(std::min<long long>(d.declared, 10 * 60 * 48000) * d.kept));
    return false;
}

bool decodeStep(OggDecoding& d, Sound& out, std::string& why)
{
    const int frameBytes = d.channels * 2;
    const long long missing = d.declared - d.filled;
    const long long frames = std::min(missing, growthFrames);
    int16_t* into;
    if (d.channels <= 2) {
        d.samples.resize(static_cast<size_t>((d.filled + frames) * d.kept));
        into = d.samples.data() + d.filled * d.kept;
    } else {
        d.wide.resize(static_cast<size_t>(frames * d.channels));
        into = d.wide.data();
    }
    const long got =
        ov_read(&d.vf, reinterpret_cast<char*>(into), static_cast<int>(frames * frameBytes), 0, 2, 1, &d.bitstream);
    if (got < 0) return finish(d, out, why, "is damaged");
    // The end of the stream, or of the first bitstream, before the
    // declared length: the file holds less than it claims.
    if (got == 0 || d.bitstream != 0) return finish(d, out, why, "holds fewer samples than it declares");
    const long long gotFrames = got / frameBytes;
    if (d.channels > 2) {
        d.samples.resize(static_cast<size_t>((d.filled + gotFrames) * 2));
        int16_t* to = d.samples.data() + d.filled * 2;
        for (long long i = 0; i < gotFrames; ++i) {
            const int16_t* from = d.wide.data() + i * d.channels;
            float left = 0, right = 0;
            for (int c = 0; c < std::min(d.channels, 8); ++c) {
                left += d.weights.left[c] * from[c];
                right += d.weights.right[c] * from[c];
            }
            to[2 * i] = toSample(left);
            to[2 * i + 1] = toSample(right);
        }
    }
    d.filled += gotFrames;
    if (d.filled < d.declared) return false;
    d.samples.resize(static_cast<size_t>(d.filled * d.kept));
    out.samples = std::move(d.samples);
    out.channels = d.kept;
    out.rate = static_cast<int>(d.rate);
    out.loop = d.loop;
    why.clear();
    d.finished = true;
    return true;
}

bool decodeWhole(OggDecoding& d, Sound& out, std::string& why)
{
    while (!continueOggDecoding(d, out, why)) {
    }
    return !out.samples.empty();
}

}  // namespace

std::shared_ptr<OggDecoding> beginOggDecoding(const std::string& fileName, bool loop)
{
    auto d = std::make_shared<OggDecoding>();
    d->loop = loop;
    d->fileName = fileName;
    // In the page this sets the file on its way at once.
    std::string ignored;
    detail::fileArrival(fileName, ignored);
    d->source = &d->file;
    d->callbacks = ov_callbacks{fileRead, fileSeek, noClose, fileTell};
    return d;
}

bool continueOggDecoding(OggDecoding& decoding, Sound& out, std::string& why)
{
    if (decoding.finished) return true;
    if (!decoding.opened) return openStep(decoding, out, why);
    return decodeStep(decoding, out, why);
}

bool loadOggSound(const std::string& fileName, bool loop, Sound& out, std::string& why)
{
    return decodeWhole(*beginOggDecoding(fileName, loop), out, why);
}

bool decodeOggSound(const uint8_t* bytes, size_t size, bool loop, Sound& out, std::string& why)
{
    OggDecoding d;
    d.loop = loop;
    d.memory = MemoryStream{bytes, size, 0};
    d.source = &d.memory;
    d.callbacks = ov_callbacks{memoryRead, memorySeek, noClose, memoryTell};
    return decodeWhole(d, out, why);
}

}  // namespace platform
