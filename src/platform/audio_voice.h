// What the audio thread plays: a sound already in the device's format.
// No SDL type appears here, so tests can drive the copy directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

struct Voice {
    std::vector<uint8_t> data;  // whole frames in the device's format
    size_t position = 0;        // the next byte to play
    bool loop = false;
    bool playing = true;
};

// Fills `length` bytes of `out` from the voice and moves it on. A looping
// voice wraps from its last byte straight to its first; one that plays once
// fills the rest with `silence` and stops.
void copyVoice(Voice& voice, uint8_t* out, size_t length, uint8_t silence);

}  // namespace platform::detail
