// Small Ogg Vorbis files made on the spot with libvorbisenc, so the
// loader's tests know exactly what went in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One channel of a sine, `amplitude` of full scale.
std::vector<float> sine(double hertz, int rate, int frames, double amplitude);

// Encodes the channels (all of one length) as one logical bitstream. When
// `declaredFrames` is given it is written into the last page as the stream's
// length, whatever the stream really holds.
Bytes encodeOgg(const std::vector<std::vector<float>>& channels, int rate, int serial = 1,
                int64_t declaredFrames = -1);

bool writeBytes(const std::string& path, const Bytes& bytes);
