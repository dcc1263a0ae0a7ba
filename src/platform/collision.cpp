// Collision layers. Placeholder until the pixel-exact test lands.
#include "sdl_state.h"

namespace platform {

void detail::collisionImageChanged(int, int) {}

void resetCollisions() {}

bool collideImage(Image, int, int, int, uint32_t, uint32_t, int, std::vector<int>*) { return false; }

}  // namespace platform
