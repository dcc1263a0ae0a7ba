// Encodes audio as one Ogg Vorbis logical bitstream with libvorbisenc.
// Shared by the music composer and the loader's test fixtures.
#pragma once

#include <ogg/ogg.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct VorbisSettings {
    int rate = 44100;
    float quality = 0.4f;  // libvorbisenc's VBR quality, -0.1 to 1
    int serial = 1;        // the stream's serial number; fixed, so the bytes are too
    std::vector<std::pair<std::string, std::string>> tags;
    int blockFrames = 1024;  // frames handed to the encoder at a time
    int pageFill = 0;        // > 0: close a page once it holds this many bytes
};

// `channels` are planar and all of one length. Every finished page goes to
// `takePage`, which returns false to stop. Returns whether all went well.
bool encodeVorbis(const std::vector<const float*>& channels, int frames, const VorbisSettings& settings,
                  const std::function<bool(const ogg_page&)>& takePage);
