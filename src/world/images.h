// The five images, computed pixel by pixel at start-up.
#pragma once

#include <functional>
#include <vector>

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

// Makes the five images in their fixed order: imgShip, imgFlame, imgArrow,
// imgPlanet (handles centred), then imgStars (handle at the corner). The
// stars take 3 x 40001 draws from the game's random generator.
Images createImages();

// Computes every pixel of the five images, already created. This is all of
// start-up's work on them but the creation; the benchmark repeats it.
void paintImages(const Images& images);

// createImages() as steps of a few milliseconds each, to be run in turn
// into `images` (which must outlive them): the same calls in the same
// order, with the planet's rows taken a band at a time. The browser runs
// start-up a step at a time, so that the page is never held up for long.
std::vector<std::function<void()>> imageSteps(Images& images);

// Paints rows startRow..endRow of one column, opaque, shaded like a cylinder:
// the base colour at both end rows, base + amplitude in the middle. Writes
// nothing when startRow < 0 or endRow > 255 (whatever the image's height).
void writeGradientColumn(platform::Pixmap pixmap, int column, int startRow, int endRow, int baseR, int baseG,
                         int baseB, int ampR, int ampG, int ampB);

// One channel of the planet disc at (x, y): the value darkened towards the
// rim by the pixel's distance from the centre (512, 512).
int planetShade(float value, int x, int y);
