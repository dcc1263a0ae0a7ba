// The five images, computed pixel by pixel at start-up.
#pragma once

#include "platform.h"

struct Images {
    platform::Image ship;    // 256 x 256, the lander, nose towards +x
    platform::Image flame;   // 256 x 128, three frames
    platform::Image arrow;   // 64 x 64, pointing towards +x
    platform::Image planet;  // 1024 x 1024, a disc of radius 512
    platform::Image stars;   // 800 x 600, the background, handle top-left
};

// The lander image is also the lander's collision shape, so the physics
// step reaches it here.
extern platform::Image imgShip;

Images createImages();
