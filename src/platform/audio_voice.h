// What the audio thread plays: a sound's own samples, read at the device's
// rate a callback at a time. No SDL type appears here, so tests can drive
// the reading directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::detail {

struct Voice {
    std::vector<int16_t> samples;  // the sound's own, interleaved
    int channels = 1;
    bool loop = false;
    bool playing = true;
    // One turn of the sound lasts `length` of the device's frames. Output
    // frame `position` of the turn reads the sound at frame whole +
    // rest / span, which moves on by step / span a frame: exact integers,
    // so no error builds up along a long piece. At the sound's own rate
    // step and span are 1 and the samples are copied as they are.
    long long length = 0;
    long long position = 0;
    long long step = 1;
    long long span = 1;
    long long whole = 0;
    long long rest = 0;
};

// A voice of `samples` (moved in, never copied) at `rate` for a device
// running at `deviceRate`. A looping sound is read round its loop, so the
// frames before its first one are its last ones and the seam is as smooth
// as the rest; one turn is a whole number of the device's frames, as near
// its own length as there are. A sound played once is read with its first
// and last frames held.
Voice makeVoice(std::vector<int16_t> samples, int channels, int rate, bool loop, int deviceRate);

// Fills `frames` frames of `out` from the voice and moves it on, at
// another rate by four-point cubic (Hermite) interpolation. A looping voice
// goes on from its last frame straight to its first; one that plays once
// fills the rest with silence and stops.
void copyVoice(Voice& voice, int16_t* out, size_t frames);

}  // namespace platform::detail
