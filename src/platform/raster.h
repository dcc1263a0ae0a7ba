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

#include <cmath>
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
    bool operator==(const Texels&) const = default;
};

enum class Filter { nearest, linear };

// What a draw multiplies the texture by, as the bytes a GPU is given.
struct Paint {
    Blend blend = Blend::alpha;
    uint8_t red = 255, green = 255, blue = 255, alpha = 255;
    bool operator==(const Paint&) const = default;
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

// A run of pixels [first, last] of one row; empty when first > last.
struct Span {
    int first;
    int last;
};

inline bool empty(Span span) { return span.first > span.last; }

// The first px of [first, last] where `pred` holds, or last + 1; `pred` is
// false up to some px and true from there on. `guess` is where the real
// solution lies, so the walks take a step or two at most.
template <typename Pred>
int firstTrue(int first, int last, double guess, Pred pred)
{
    int px;
    if (!(guess > first))  // also for NaN
        px = first;
    else if (guess > last + 1.0)
        px = last + 1;
    else
        px = static_cast<int>(std::ceil(guess));
    while (px > first && pred(px - 1)) --px;
    while (px <= last && !pred(px)) ++px;
    return px;
}

// Narrows `span` to the pixels where lo <= base + step * (px + 0.5 - x) < hi.
// Each operation of that expression rounds monotonically, so the condition
// holds on one run of pixels, found exactly by the walks; `inverse` is
// 1 / step, used only for the first guesses. The drawing and the collision
// layers cut their rows with this one function, so they agree on every
// pixel.
inline Span clip(Span span, double base, double step, double inverse, double x, double lo, double hi)
{
    if (empty(span)) return span;
    const auto at = [&](int px) { return base + step * (px + 0.5 - x); };
    if (step == 0) {
        const double value = at(span.first);
        if (!(value >= lo && value < hi)) span.last = span.first - 1;
        return span;
    }
    const double towardsLo = (lo - base) * inverse + x - 0.5;
    const double towardsHi = (hi - base) * inverse + x - 0.5;
    if (step > 0) {
        const int first = firstTrue(span.first, span.last, towardsLo, [&](int px) { return at(px) >= lo; });
        const int end = firstTrue(span.first, span.last, towardsHi, [&](int px) { return at(px) >= hi; });
        return {first, end - 1};
    }
    const int first = firstTrue(span.first, span.last, towardsHi, [&](int px) { return at(px) < hi; });
    const int end = firstTrue(span.first, span.last, towardsLo, [&](int px) { return at(px) < lo; });
    return {first, end - 1};
}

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
    bool operator==(const Placement&) const = default;
};

void drawTexture(Canvas canvas, const Texels& texels, const Placement& placement, const Paint& paint, Filter filter);

// The pixels whose centres lie in [x, x + width) x [y, y + height), in the
// paint's colour and alpha.
void fillRect(Canvas canvas, double x, double y, double width, double height, const Paint& paint);

}  // namespace platform::raster
