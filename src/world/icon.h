// The game's icon: the lander as the game computes it, standing nose up as
// it does on a planet, on a transparent ground.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

// Every size the systems ask for, smallest first: 16 to 48 for menus, title
// bars and file lists, 64 and up for docks, switchers and large views.
constexpr int iconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The icon at size x size, ARGB row after row (not premultiplied), from the
// 256 x 256 lander image. Each icon pixel is the average of the image area
// it covers, weighted by alpha, so every size is smoothed from the full
// image and none from another size. Integer arithmetic throughout: the same
// pixels on every machine.
std::vector<uint32_t> iconPicture(platform::Image ship, int size);

// The icon in every size of iconSizes.
std::vector<platform::Icon> gameIcons(platform::Image ship);
