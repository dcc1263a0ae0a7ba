// Collision layers: image frames registered where a draw would put them,
// tested pixel-exactly against each other.
//
// A registration is kept as a placement: the inverse of "scale, then rotate
// clockwise about the handle", which takes window pixel (px, py) back to the
// image pixel it shows. With q the offset of the pixel's centre from the
// position, q = (px + 0.5 - x, py + 0.5 - y),
//     u = hx + ub * qy + ua * qx,   v = hy + vb * qy + va * qx,
// and the pixel is solid when image pixel (floor u, floor v) is. This is the
// nearest sample of the same mapping the renderer draws with, so what
// collides is what is seen. Two placements overlap when some window pixel
// is solid in both. Every bound below is found with this same expression,
// so skipping pixels never changes an answer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "maths.h"
#include "raster.h"
#include "sdl_state.h"

namespace platform {

namespace {

// One bit per pixel, set where alpha is 128 or more.
struct SolidMask {
    int width = 0;
    int height = 0;
    int words = 0;  // 64-bit words per row
    std::vector<uint64_t> bits;
    // The first and last solid column of each row (first > last: none).
    std::vector<int> rowFirst, rowLast;
    // The box of all solid pixels (left > right: none).
    int left = 0, right = -1, top = 0, bottom = -1;
    // The frame's pixels changed since the mask was made.
    bool stale = true;

    bool solid(int u, int v) const { return (bits[static_cast<size_t>(v) * words + (u >> 6)] >> (u & 63)) & 1u; }
};

// By image id, then frame. Masks are only ever rebuilt in place, so a
// placement's pointer stays good for the frame it is registered in.
std::vector<std::vector<SolidMask>> masks;

struct Placement {
    const SolidMask* mask = nullptr;
    int x = 0, y = 0;
    double hx = 0, hy = 0;
    double ua = 0, ub = 0, va = 0, vb = 0;
    double uaInverse = 0, vaInverse = 0;  // only to guess where a bound lies
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // window pixels that may be solid
    uint32_t layers = 0;
    int tag = 0;
};

std::vector<Placement> registered;

using raster::Span;

// Where one row of a placement starts: u and v at qx = 0.
struct RowStart {
    double u;
    double v;
};

RowStart rowStart(const Placement& p, int py)
{
    const double qy = py + 0.5 - p.y;
    return {p.hx + p.ub * qy, p.hy + p.vb * qy};
}

bool solidAt(const Placement& p, RowStart row, int px)
{
    const double qx = px + 0.5 - p.x;
    const double u = row.u + p.ua * qx;
    const double v = row.v + p.va * qx;
    // Truncation is the floor here, where u and v are not negative.
    if (!(u >= 0 && v >= 0 && u < p.mask->width && v < p.mask->height)) return false;
    return p.mask->solid(static_cast<int>(u), static_cast<int>(v));
}

// The pixels of `run` in row py that can be solid in `p`: inside the solid
// box, or, when the row runs along one image row (no rotation), inside the
// solid columns of that row.
Span solidRun(const Placement& p, RowStart row, Span run)
{
    const SolidMask& m = *p.mask;
    if (p.va == 0) {
        if (!(row.v >= 0 && row.v < m.height)) return {run.first, run.first - 1};
        const int iv = static_cast<int>(row.v);
        if (m.rowFirst[iv] > m.rowLast[iv]) return {run.first, run.first - 1};
        return raster::clip(run, row.u, p.ua, p.uaInverse, p.x, m.rowFirst[iv], m.rowLast[iv] + 1.0);
    }
    run = raster::clip(run, row.v, p.va, p.vaInverse, p.x, m.top, m.bottom + 1.0);
    return raster::clip(run, row.u, p.ua, p.uaInverse, p.x, m.left, m.right + 1.0);
}

bool boxesMeet(const Placement& a, const Placement& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

bool overlap(const Placement& a, const Placement& b)
{
    if (!boxesMeet(a, b)) return false;
    const int y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
    const Span box{std::max(a.x0, b.x0), std::min(a.x1, b.x1)};
    for (int py = y0; py <= y1; ++py) {
        const RowStart rowA = rowStart(a, py);
        const RowStart rowB = rowStart(b, py);
        const Span run = solidRun(a, rowA, solidRun(b, rowB, box));
        for (int px = run.first; px <= run.last; ++px)
            if (solidAt(a, rowA, px) && solidAt(b, rowB, px)) return true;
    }
    return false;
}

double clampedPixel(double value) { return std::clamp(value, -1.0e9, 1.0e9); }

// Places the frame by its handle at (x, y) with the current scale and
// rotation; an empty frame or a zero scale gives an empty box.
Placement place(const SolidMask& mask, const detail::ImageData& data, int x, int y)
{
    const DrawState& d = detail::state().draw;
    Placement p;
    p.mask = &mask;
    p.x = x;
    p.y = y;
    p.hx = data.handleX;
    p.hy = data.handleY;
    if (mask.left > mask.right || d.scaleX == 0 || d.scaleY == 0) return p;
    // The software drawing maps its pixels with this very mapping.
    const raster::InverseMap map = raster::inverseMap(p.hx, p.hy, d.scaleX, d.scaleY, d.rotation);
    p.ua = map.ua;
    p.ub = map.ub;
    p.va = map.va;
    p.vb = map.vb;
    const double c = cosDeg(d.rotation);
    const double s = sinDeg(d.rotation);
    p.uaInverse = p.ua != 0 ? 1 / p.ua : 0;
    p.vaInverse = p.va != 0 ? 1 / p.va : 0;
    // The solid box drawn forward, and every pixel whose centre it may hold.
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    for (int corner = 0; corner < 4; ++corner) {
        const double u = (corner & 1) ? mask.right + 1.0 : mask.left;
        const double v = (corner & 2) ? mask.bottom + 1.0 : mask.top;
        const double ox = (u - p.hx) * d.scaleX;
        const double oy = (v - p.hy) * d.scaleY;
        const double wx = x + c * ox - s * oy;
        const double wy = y + s * ox + c * oy;
        minX = std::min(minX, wx);
        maxX = std::max(maxX, wx);
        minY = std::min(minY, wy);
        maxY = std::max(maxY, wy);
    }
    p.x0 = static_cast<int>(clampedPixel(std::floor(minX - 0.5) - 1));
    p.x1 = static_cast<int>(clampedPixel(std::ceil(maxX - 0.5) + 1));
    p.y0 = static_cast<int>(clampedPixel(std::floor(minY - 0.5) - 1));
    p.y1 = static_cast<int>(clampedPixel(std::ceil(maxY - 0.5) + 1));
    return p;
}

}  // namespace

// A frame's mask is made when it is first tested or registered, not when
// its pixels change: most images are never tested (the stars, the flames),
// and an image that is created empty and then painted need not cost two
// masks. Masks made at start-up were most of the page's start-up work,
// which the title waits for.
void detail::collisionImageChanged(int imageId, int frame)
{
    if (static_cast<int>(masks.size()) <= imageId) masks.resize(imageId + 1);
    std::vector<SolidMask>& frames = masks[imageId];
    if (static_cast<int>(frames.size()) <= frame) frames.resize(frame + 1);
    frames[frame].stale = true;
}

namespace {

// Solid is alpha 128 or more: the top bit of an ARGB pixel.
void makeMask(SolidMask& m, const std::vector<uint32_t>& pixels, int width, int height)
{
    m.width = width;
    m.height = height;
    m.words = (width + 63) / 64;
    m.bits.assign(static_cast<size_t>(m.words) * m.height, 0);
    m.rowFirst.assign(m.height, 0);
    m.rowLast.assign(m.height, -1);
    m.left = m.width;
    m.right = -1;
    m.top = m.height;
    m.bottom = -1;
    m.stale = false;
    for (int v = 0; v < m.height; ++v) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(v) * width;
        uint64_t* bits = m.bits.data() + static_cast<size_t>(v) * m.words;
        int first = -1, last = -1;
        for (int w = 0; w < m.words; ++w) {
            const int count = std::min(64, width - w * 64);
            uint64_t word = 0;
            for (int b = 0; b < count; ++b) word |= static_cast<uint64_t>(row[w * 64 + b] >> 31) << b;
            bits[w] = word;
            if (word == 0) continue;
            if (first < 0) first = w * 64 + std::countr_zero(word);
            last = w * 64 + 63 - std::countl_zero(word);
        }
        if (last < 0) continue;
        m.rowFirst[v] = first;
        m.rowLast[v] = last;
        m.left = std::min(m.left, first);
        m.right = std::max(m.right, last);
        m.top = std::min(m.top, v);
        m.bottom = v;
    }
}

}  // namespace

void resetCollisions() { registered.clear(); }

bool collideImage(Image image, int x, int y, int frame, uint32_t testMask, uint32_t writeMask, int tag,
                  std::vector<int>* overlaps)
{
    if (overlaps != nullptr) overlaps->clear();
    const auto& images = detail::state().images;
    if (image.id < 0 || image.id >= static_cast<int>(images.size())) return false;
    const detail::ImageData& data = images[image.id];
    if (frame < 0 || frame >= static_cast<int>(data.frames.size())) return false;
    if (image.id >= static_cast<int>(masks.size()) || frame >= static_cast<int>(masks[image.id].size())) return false;
    SolidMask& mask = masks[image.id][frame];
    if (mask.stale) makeMask(mask, data.frames[frame], data.width, data.height);
    Placement p = place(mask, data, x, y);
    if (p.x0 > p.x1) return false;

    bool hit = false;
    if (testMask != 0)
        for (const Placement& other : registered) {
            if ((other.layers & testMask) == 0 || !overlap(p, other)) continue;
            hit = true;
            if (overlaps == nullptr) break;
            overlaps->push_back(other.tag);
        }
    if (writeMask != 0) {
        p.layers = writeMask;
        p.tag = tag;
        registered.push_back(p);
    }
    return hit;
}

}  // namespace platform
