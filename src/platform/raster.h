// The software path's drawing: textured quads and filled rectangles into a
// 32-bit ARGB canvas, as a GPU draws them. Used headless and by a window
// whose accelerated renderer could not be made, so that the picture does not
// depend on which of the two the game runs with. Nothing outside
// src/platform includes this.
//
// What "as a GPU draws them" means here, and what the OpenGL renderer draws:
//   - the quad's corners lie at exact float positions: the handle at (x, y),
//     the texture scaled, then turned clockwise about the handle;
//   - a pixel belongs to the quad when its centre does, edges included on
//     the texture's left and top side and excluded on its right and bottom
//     side, so that quads that meet share no pixel and leave no gap;
//   - the texture is sampled at the pixel centre mapped back into it:
//     bilinearly between the four nearest texel centres, clamped to the
//     texture's edge, or at the nearest texel;
//   - colours are straight (not premultiplied); the colour and alpha of the
//     draw multiply the sample, then the result is blended and rounded to
//     8 bits per channel.
// The mapping back into the texture is the one the collision layers use,
// so what is drawn at an integer position is what collides there.
#pragma once

#include <cstdint>
#include <vector>

#include "maths.h"
#include "platform.h"

namespace platform::raster {

struct Canvas {
    uint32_t* pixels = nullptr;  // row after row, no padding
    int width = 0;
    int height = 0;
};

// Where a texture is not fully transparent, found once each time its texels
// change: row v has such texels from first[v] to last[v] (none when
// first[v] > last[v]). Draws pass over the rest, which would blend to no
// change anyway.
struct Extents {
    bool opaque = false;  // every texel has alpha 255
    std::vector<int> first, last;
};

Extents measureExtents(const uint32_t* pixels, int width, int height);

// The rectangle (left, top, width, height) of a texture whose rows are
// `stride` texels apart; the extents, when given, are those of the
// rectangle.
struct Texels {
    const uint32_t* pixels = nullptr;
    int stride = 0;
    int left = 0, top = 0, width = 0, height = 0;
    const Extents* extents = nullptr;
};

enum class Filter { nearest, linear };

// What a draw multiplies the texture by, as the bytes a GPU is given.
struct Paint {
    Blend blend = Blend::alpha;
    uint8_t red = 255, green = 255, blue = 255, alpha = 255;
};

// Window pixel centre to texture coordinates for a texture whose handle
// (hx, hy) is placed at window (x, y), scaled, then turned clockwise by
// `rotation` degrees about the handle. With q the offset of the centre of
// pixel (px, py) from (x, y), q = (px + 0.5 - x, py + 0.5 - y),
//     u = (hx + ub * qy) + ua * qx,   v = (hy + vb * qy) + va * qx,
// evaluated in exactly this order wherever a pixel is mapped.
struct InverseMap {
    double hx = 0, hy = 0;
    double ua = 0, ub = 0, va = 0, vb = 0;
};

inline InverseMap inverseMap(double hx, double hy, double scaleX, double scaleY, double rotation)
{
    const double c = cosDeg(rotation);
    const double s = sinDeg(rotation);
    return InverseMap{hx, hy, c / scaleX, s / scaleX, -s / scaleY, c / scaleY};
}

struct Placement {
    double x = 0, y = 0;              // window position of the handle
    double handleX = 0, handleY = 0;  // in texels from the rectangle's corner
    double scaleX = 1, scaleY = 1;
    double rotation = 0;              // degrees, clockwise on screen
};

void drawTexture(Canvas canvas, const Texels& texels, const Placement& placement, const Paint& paint, Filter filter);

// The pixels whose centres lie in [x, x + width) x [y, y + height), in the
// paint's colour and alpha.
void fillRect(Canvas canvas, double x, double y, double width, double height, const Paint& paint);

}  // namespace platform::raster
