// Audio output. Placeholder until the music lands.
#include "sdl_state.h"

namespace platform {

void detail::closeAudio() {}

void playSound(const Sound&) {}

}  // namespace platform
