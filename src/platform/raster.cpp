// Textured quads and filled rectangles in software; see raster.h for the
// rules. Coverage is decided per row by the same expression that maps each
// pixel, so a span never holds a pixel whose centre lies outside the quad.
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::raster {

namespace {

// A pixel range clamped to [0, limit - 1], from real bounds that may be huge.
Span clampedRange(double low, double high, int limit)
{
    if (!(low <= high)) return {0, -1};  // also for NaN
    const double first = std::max(low, 0.0);
    const double last = std::min(high, limit - 1.0);
    if (first > last) return {0, -1};
    return {static_cast<int>(first), static_cast<int>(last)};
}

// Channels 0..255 as floats; alpha straight, 0..255 in a sample, 0..1 once
// painted.
struct Rgba {
    float red, green, blue, alpha;
};

Rgba rgbaOf(uint32_t texel)
{
    return {static_cast<float>((texel >> 16) & 0xFF), static_cast<float>((texel >> 8) & 0xFF),
            static_cast<float>(texel & 0xFF), static_cast<float>(texel >> 24)};
}

float mix(float a, float b, float weight) { return a * (1.0f - weight) + b * weight; }

Rgba mix(const Rgba& a, const Rgba& b, float weight)
{
    return {mix(a.red, b.red, weight), mix(a.green, b.green, weight), mix(a.blue, b.blue, weight),
            mix(a.alpha, b.alpha, weight)};
}

// Rounds a blended channel to 8 bits.
uint32_t byteOf(float value) { return value >= 254.5f ? 255u : static_cast<uint32_t>(value + 0.5f); }

// The paint's factors: a channel of 255 and an alpha of 255 multiply by
// exactly 1, so an unpainted texel keeps its value.
struct Factors {
    float red, green, blue, alpha;
    Blend blend;
    bool plain;  // white, opaque, alpha blending: a texel is drawn as it is
};

Factors factorsOf(const Paint& paint)
{
    return {paint.red / 255.0f,
            paint.green / 255.0f,
            paint.blue / 255.0f,
            paint.alpha / 255.0f,
            paint.blend,
            paint.red == 255 && paint.green == 255 && paint.blue == 255 && paint.alpha == 255 &&
                paint.blend == Blend::alpha};
}

// Paints a sample and blends it over `dst`.
void blendOver(uint32_t& dst, const Rgba& sample, const Factors& f)
{
    const float a = (sample.alpha / 255.0f) * f.alpha;
    if (a == 0.0f) return;  // blends to what is there, exactly
    const float red = sample.red * f.red, green = sample.green * f.green, blue = sample.blue * f.blue;
    if (f.blend == Blend::alpha && a == 1.0f) {  // the source alone, exactly
        dst = 0xFF000000u | byteOf(red) << 16 | byteOf(green) << 8 | byteOf(blue);
        return;
    }
    const Rgba d = rgbaOf(dst);
    if (f.blend == Blend::additive) {
        dst = (dst & 0xFF000000u) | byteOf(red * a + d.red) << 16 | byteOf(green * a + d.green) << 8 |
              byteOf(blue * a + d.blue);
        return;
    }
    const float keep = 1.0f - a;
    dst = byteOf(a * 255.0f + d.alpha * keep) << 24 | byteOf(red * a + d.red * keep) << 16 |
          byteOf(green * a + d.green * keep) << 8 | byteOf(blue * a + d.blue * keep);
}

void shadeTexel(uint32_t& dst, uint32_t texel, const Factors& f)
{
    const uint32_t alpha = texel >> 24;
    if (alpha == 0) return;
    if (f.plain && alpha == 255) {
        dst = texel;
        return;
    }
    blendOver(dst, rgbaOf(texel), f);
}

// Floor for values well inside the int range; the remainder is exact.
int floorToInt(double value)
{
    const int truncated = static_cast<int>(value);
    return value < truncated ? truncated - 1 : truncated;
}

// Bilinear taps along one axis for texture coordinate t, with texel centres
// at i + 0.5: the two texels, clamped to the edge, and the weight of the
// second.
struct Taps {
    int i0, i1;
    float weight;
};

Taps tapsAt(double t, int size)
{
    const double shifted = t - 0.5;
    const int i = floorToInt(shifted);
    const float weight = static_cast<float>(shifted - i);
    return {std::clamp(i, 0, size - 1), std::clamp(i + 1, 0, size - 1), weight};
}

// The bilinear sample is taken down the columns first, then across:
//     mix(mix(t00, t01, wy), mix(t10, t11, wy), wx)
// in every path below, so that they agree to the bit.
const uint32_t* rowOf(const Texels& t, int i) { return t.pixels + static_cast<size_t>(t.top + i) * t.stride + t.left; }

void shadeBilinear(uint32_t& dst, const Texels& t, Taps across, Taps down, const Factors& f)
{
    const uint32_t* upper = rowOf(t, down.i0);
    const uint32_t* lower = rowOf(t, down.i1);
    const uint32_t t00 = upper[across.i0], t10 = upper[across.i1];
    const uint32_t t01 = lower[across.i0], t11 = lower[across.i1];
    if (((t00 | t10 | t01 | t11) >> 24) == 0) return;  // transparent all round: no change
    const Rgba left = mix(rgbaOf(t00), rgbaOf(t01), down.weight);
    const Rgba right = mix(rgbaOf(t10), rgbaOf(t11), down.weight);
    blendOver(dst, mix(left, right, across.weight), f);
}

bool whole(double value) { return value == std::floor(value); }

// The taps of each column of an unturned draw, reused from draw to draw.
std::vector<Taps>& columnTaps()
{
    static std::vector<Taps> taps;
    return taps;
}

// The texel columns of rows v0 and v1 that are not fully transparent.
Span visibleColumns(const Texels& t, int v0, int v1)
{
    if (t.extents == nullptr) return {0, t.width - 1};
    const Extents& e = *t.extents;
    return {std::min(e.first[v0], e.first[v1]), std::max(e.last[v0], e.last[v1])};
}

// An unturned quad maps each column to the same u and each row to one v, so
// the taps are found once per column and once per row. Along a row the taps
// move on by whole texel columns: each column is blended down once, when the
// row reaches it, and kept while pixels still sample it.
void drawUnturned(Canvas canvas, const Texels& t, const Placement& p, const InverseMap& m, Span columns, Span rows,
                  const Factors& f)
{
    const double rowU = m.hx;  // m.ub * qy is 0
    const Span span = clip(columns, rowU, m.ua, 1.0 / m.ua, p.x, 0.0, t.width);
    if (empty(span)) return;
    std::vector<Taps>& taps = columnTaps();
    taps.resize(static_cast<size_t>(span.last - span.first + 1));
    for (int px = span.first; px <= span.last; ++px)
        taps[px - span.first] = tapsAt(rowU + m.ua * (px + 0.5 - p.x), t.width);

    for (int py = rows.first; py <= rows.last; ++py) {
        const double qy = py + 0.5 - p.y;
        const double rowV = m.hy + m.vb * qy;
        if (!(rowV >= 0 && rowV < t.height)) continue;  // m.va * qx is 0
        const Taps down = tapsAt(rowV, t.height);
        const Span visible = visibleColumns(t, down.i0, down.i1);
        if (empty(visible)) continue;
        // The pixels with a tap in a visible column; the taps run with px, one
        // way or the other. The others sample only transparent texels.
        const auto touches = [&](const Taps& tap) { return tap.i1 >= visible.first && tap.i0 <= visible.last; };
        const auto begin = taps.begin(), end = taps.begin() + (span.last - span.first + 1);
        const auto firstTouching =
            m.ua > 0 ? std::partition_point(begin, end, [&](const Taps& tap) { return tap.i1 < visible.first; })
                     : std::partition_point(begin, end, [&](const Taps& tap) { return tap.i0 > visible.last; });
        const auto pastTouching = std::partition_point(firstTouching, end, touches);

        const uint32_t* upper = rowOf(t, down.i0);
        const uint32_t* lower = rowOf(t, down.i1);
        const auto column = [&](int i) { return mix(rgbaOf(upper[i]), rgbaOf(lower[i]), down.weight); };
        int column0 = -1, column1 = -1;  // the texel columns sample0 and sample1 hold
        Rgba sample0{}, sample1{};
        uint32_t* pixel = canvas.pixels + static_cast<size_t>(py) * canvas.width + span.first + (firstTouching - begin);
        for (auto tap = firstTouching; tap != pastTouching; ++tap, ++pixel) {
            if (tap->i0 != column0) {
                sample0 = tap->i0 == column1 ? sample1 : column(tap->i0);
                column0 = tap->i0;
            }
            if (tap->i1 != column1) {
                sample1 = tap->i1 == column0 ? sample0 : column(tap->i1);
                column1 = tap->i1;
            }
            if (sample0.alpha == 0.0f && sample1.alpha == 0.0f) continue;  // transparent both sides: no change
            blendOver(*pixel, mix(sample0, sample1, tap->weight), f);
        }
    }
}

// memcpy rather than std::copy's memmove: the canvas and a texture never
// overlap, and AddressSanitizer's memmove copies byte by byte.
void copyTexels(uint32_t* to, const uint32_t* from, int count)
{
    if (count > 0) std::memcpy(to, from, static_cast<size_t>(count) * sizeof *to);
}

// Texel (px + dx, py + dy) lands on pixel (px, py): u = hx + (px + 0.5 - x)
// is exactly px + dx + 0.5 when x and hx are whole.
void drawAligned(Canvas canvas, const Texels& t, const Placement& p, Span columns, Span rows, const Factors& f)
{
    const double dx = p.handleX - p.x, dy = p.handleY - p.y;
    const Span across = clampedRange(std::max<double>(columns.first, -dx), std::min<double>(columns.last, t.width - 1 - dx),
                                     canvas.width);
    const Span down = clampedRange(std::max<double>(rows.first, -dy), std::min<double>(rows.last, t.height - 1 - dy),
                                   canvas.height);
    if (empty(across) || empty(down)) return;
    const int shiftX = static_cast<int>(dx), shiftY = static_cast<int>(dy);
    for (int py = down.first; py <= down.last; ++py) {
        uint32_t* row = canvas.pixels + static_cast<size_t>(py) * canvas.width;
        const uint32_t* texels = rowOf(t, py + shiftY);  // texel px + shiftX for pixel px
        if (f.plain && t.extents != nullptr && t.extents->opaque) {  // the star background
            copyTexels(row + across.first, texels + across.first + shiftX, across.last - across.first + 1);
            continue;
        }
        const Span visible = visibleColumns(t, py + shiftY, py + shiftY);
        const int first = std::max(across.first, visible.first - shiftX);
        const int last = std::min(across.last, visible.last - shiftX);
        if (!f.plain) {
            for (int px = first; px <= last; ++px) shadeTexel(row[px], texels[px + shiftX], f);
            continue;
        }
        // Runs of opaque texels are copied as they are.
        for (int px = first; px <= last; ++px) {
            int end = px;
            while (end <= last && (texels[end + shiftX] >> 24) == 0xFF) ++end;
            copyTexels(row + px, texels + px + shiftX, end - px);
            if (end > last) break;
            shadeTexel(row[end], texels[end + shiftX], f);
            px = end;
        }
    }
}

}  // namespace

Extents measureExtents(const uint32_t* pixels, int width, int height)
{
    Extents e;
    e.opaque = true;
    e.first.assign(height, width);
    e.last.assign(height, -1);
    for (int v = 0; v < height; ++v) {
        const uint32_t* row = pixels + static_cast<size_t>(v) * width;
        for (int u = 0; u < width; ++u) {
            const uint32_t alpha = row[u] >> 24;
            e.opaque = e.opaque && alpha == 0xFF;
            if (alpha == 0) continue;
            e.first[v] = std::min(e.first[v], u);
            e.last[v] = u;
        }
    }
    return e;
}

void drawTexture(Canvas canvas, const Texels& t, const Placement& p, const Paint& paint, Filter filter)
{
    if (canvas.pixels == nullptr || t.pixels == nullptr || t.width <= 0 || t.height <= 0) return;
    if (!(p.scaleX != 0 && p.scaleY != 0) || paint.alpha == 0) return;
    const InverseMap m = inverseMap(p.handleX, p.handleY, p.scaleX, p.scaleY, p.rotation);

    // The quad drawn forward, and every pixel whose centre it may hold.
    const double c = cosDeg(p.rotation);
    const double s = sinDeg(p.rotation);
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (int corner = 0; corner < 4; ++corner) {
        const double ox = ((corner & 1) ? t.width - p.handleX : -p.handleX) * p.scaleX;
        const double oy = ((corner & 2) ? t.height - p.handleY : -p.handleY) * p.scaleY;
        const double wx = p.x + c * ox - s * oy;
        const double wy = p.y + s * ox + c * oy;
        minX = std::min(minX, wx);
        maxX = std::max(maxX, wx);
        minY = std::min(minY, wy);
        maxY = std::max(maxY, wy);
    }
    const Span columns = clampedRange(std::floor(minX - 0.5) - 1, std::ceil(maxX - 0.5) + 1, canvas.width);
    const Span rows = clampedRange(std::floor(minY - 0.5) - 1, std::ceil(maxY - 0.5) + 1, canvas.height);
    if (empty(columns) || empty(rows)) return;

    const Factors f = factorsOf(paint);
    // Unscaled and unturned at a whole-pixel position, every pixel centre maps
    // onto a texel centre: the bilinear weights are all 0 and the nearest
    // texel is the sample, one texel per pixel.
    if (m.ua == 1 && m.ub == 0 && m.va == 0 && m.vb == 1 && whole(p.x) && whole(p.y) && whole(p.handleX) &&
        whole(p.handleY)) {
        drawAligned(canvas, t, p, columns, rows, f);
        return;
    }
    if (filter == Filter::linear && m.ub == 0 && m.va == 0) {
        drawUnturned(canvas, t, p, m, columns, rows, f);
        return;
    }
    const double width = t.width, height = t.height;
    for (int py = rows.first; py <= rows.last; ++py) {
        const double qy = py + 0.5 - p.y;
        const double rowU = m.hx + m.ub * qy;
        const double rowV = m.hy + m.vb * qy;
        Span span = clip(columns, rowV, m.va, 1.0 / m.va, p.x, 0.0, height);
        span = clip(span, rowU, m.ua, 1.0 / m.ua, p.x, 0.0, width);
        uint32_t* row = canvas.pixels + static_cast<size_t>(py) * canvas.width;
        for (int px = span.first; px <= span.last; ++px) {
            const double qx = px + 0.5 - p.x;
            const double u = rowU + m.ua * qx;
            const double v = rowV + m.va * qx;
            if (filter == Filter::nearest) {
                // u and v are not negative here, so truncation is the floor.
                const int iu = std::min(static_cast<int>(u), t.width - 1);
                const int iv = std::min(static_cast<int>(v), t.height - 1);
                shadeTexel(row[px], rowOf(t, iv)[iu], f);
            } else {
                shadeBilinear(row[px], t, tapsAt(u, t.width), tapsAt(v, t.height), f);
            }
        }
    }
}

void fillRect(Canvas canvas, double x, double y, double width, double height, const Paint& paint)
{
    if (canvas.pixels == nullptr || paint.alpha == 0) return;
    const double right = x + width, bottom = y + height;
    const auto centres = [](double lo, double hi, int limit) {
        const Span all = clampedRange(std::floor(lo - 0.5) - 1, std::ceil(hi - 0.5) + 1, limit);
        return clip(all, 0.0, 1.0, 1.0, 0.0, lo, hi);  // lo <= px + 0.5 < hi
    };
    const Span columns = centres(x, right, canvas.width);
    const Span rows = centres(y, bottom, canvas.height);
    if (empty(columns) || empty(rows)) return;
    // The colour is an opaque white texel, painted.
    const Rgba white{255.0f, 255.0f, 255.0f, 255.0f};
    const Factors f = factorsOf(paint);
    for (int py = rows.first; py <= rows.last; ++py) {
        uint32_t* row = canvas.pixels + static_cast<size_t>(py) * canvas.width;
        for (int px = columns.first; px <= columns.last; ++px) blendOver(row[px], white, f);
    }
}

}  // namespace platform::raster
