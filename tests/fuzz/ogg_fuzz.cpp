// libFuzzer target for the Ogg Vorbis loader: any bytes must either load as
// a well-formed sound or fail cleanly, never crash, hang or overrun.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::Sound sound;
    std::string why;
    if (platform::decodeOggSound(data, size, true, sound, why)) {
        const bool wellFormed = (sound.channels == 1 || sound.channels == 2) && sound.rate > 0 &&
                                !sound.samples.empty() && sound.samples.size() % sound.channels == 0 &&
                                sound.samples.size() / sound.channels <= 30ull * 60 * static_cast<size_t>(sound.rate) &&
                                why.empty() && sound.loop;
        if (!wellFormed) __builtin_trap();
    } else if (!sound.samples.empty() || why.empty()) {
        __builtin_trap();
    }
    return 0;
}
