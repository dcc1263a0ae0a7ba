/*
 * Paints each picture onto a cleared Canvas and copies the pixels into the result. The lander,
 * flames and arrow are built from vertical runs, later runs covering earlier ones; the planet is
 * evaluated pixel by pixel, and the stars are random dots. Conversions to int cut fractions off,
 * and several constants are floats widened to double, so rounding or plain double literals could
 * change single pixels.
 */
#include "image_oracle.h"

#include <cmath>
#include <random>

#include "maths.h"
#include "platform.h"

using platform::cosDeg;
using platform::sinDeg;
using platform::vectorLength;

namespace {

struct Canvas {
    std::vector<uint32_t> pixels;
    int width;
    int height;
    Canvas(int w, int h, uint32_t clear) : pixels(static_cast<size_t>(w) * h, clear), width(w), height(h) {}
    void put(int x, int y, uint32_t argb)
    {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = argb;
    }
};

uint32_t opaque(int r, int g, int b)
{
    // The channels are added, not masked, so each must lie in 0 to 255 or it spills into its
    // neighbour.
    return 0xFF000000u + static_cast<uint32_t>(r) * 65536u + static_cast<uint32_t>(g) * 256u + static_cast<uint32_t>(b);
}

void column(Canvas& c, int a, int start, int end, int br, int bg, int bb, int ar, int ag, int ab)
{
    // A run reaching outside rows 0 to 255 is dropped whole, not clipped; one with start above end
    // paints nothing.
    if (start < 0 || end > 255) return;
    for (int y = start; y <= end; ++y) {
        const double t = double(y - start) / double(end - start);
        // Half a sine wave: the base colour at both ends, base plus amplitude in the middle.
        const float k = static_cast<float>(sinDeg(180.0 * t));
        c.put(a, y, opaque(int(br + ar * double(k)), int(bg + ag * double(k)), int(bb + ab * double(k))));
    }
}

int shade(float value, int x, int y)
{
    const double d = vectorLength(512 - x, 512 - y);
    // At the rim d is 512, so 238 becomes 238 * cos 72 = 73.5, cut to 73.
    return int(double(value) * cosDeg(72.0 * d / 512.0));
}

struct OracleRandom {
    std::minstd_rand g{4660};
    int between(int lo, int hi)
    {
        const double s1 = double(g() & 0x1FFFFFFCu);
        const double s2 = double(g() & 0x1FFFFFF8u);
        // Two draws make one fraction below 1. The first state from seed 4660 is 224942860, giving
        // about 0.419, so between(0, 16) returns 7.
        const double real = (s1 + s2 / 134217728.0) / 536870912.0;
        return lo + int(real * (hi - lo + 1));
    }
};

}  // namespace

OracleImages computeOracleImages()
{
    OracleImages out;

    Canvas ship(256, 256, 0);
    for (int a = 0; a <= 255; ++a) {
        // Elsewhere h = 0 turns the nozzle runs backwards, as in 92 to 91, which leaves them
        // unpainted.
        const int h = (12 <= a && a <= 48) ? int(24.0 - double(0.28f) * a) : 0;
        const int e = int(-29.0 + double(0.615f) * a - 13.0 * sinDeg(double(2.6f) * (a - 48)));
        const int p = 50000 / (a + 248);
        const int q = 50000 / (a + 200);
        const int m = 720 / (270 - a) + 76;
        column(ship, a, 92 - h, 91 + h, 64, 64, 64, 64, 64, 64);
        column(ship, a, 164 - h, 163 + h, 64, 64, 64, 64, 64, 64);
        column(ship, a, 128 - h, 127 + h, 64, 64, 64, 64, 64, 64);
        if (a >= 48) column(ship, a, e, 255 - e, 96, 128, 128, 96, 96, 127);
        if (a <= 47) column(ship, a, p, q, 96, 96, 96, 156, 156, 156);
        if (a <= 47) column(ship, a, 255 - q, 255 - p, 96, 96, 96, 156, 156, 156);
        if (a >= 48) column(ship, a, m, 255 - m, 96, 96, 96, 156, 156, 156);
        if (220 <= a && a <= 232) {
            const int n = int(116.0 - std::sqrt(double(232 - a)));
            column(ship, a, n, 255 - n, 32, 32, 128, 32, 32, 51);
        }
    }
    out.ship = ship.pixels;

    for (int f = 0; f < 3; ++f) {
        Canvas flame(256, 128, 0);
        for (int a = 0; a <= 255; ++a) {
            double v = 0;
            if (f == 0) v = double(a * a) / 361.0;
            if (f == 1) v = std::pow(double(a), double(1.7f)) / double(68.5f);
            if (f == 2) v = std::pow(double(a), double(1.4f)) / 13.0;
            // At v = 0 the run is 64 to 63, hence empty; near 90 it fills all 128 rows.
            const int h = int(64.0 - 64.0 * sinDeg(v));
            column(flame, a, h, 127 - h, 255, 128, 0, 0, 127, 204);
        }
        out.flame[f] = flame.pixels;
    }

    Canvas arrow(64, 64, 0);
    for (int a = 0; a <= 63; ++a) {
        // The head jumps to rows 1 to 63 at column 33 and narrows to 31 to 33 at column 63.
        const int d = a >= 33 ? a - 48 : 0;
        column(arrow, a, 16 + d, 48 - d, 128, 128, 128, 127, 127, 127);
    }
    out.arrow = arrow.pixels;

    Canvas planet(1024, 1024, 0);
    for (int y = 0; y <= 1023; ++y)
        for (int x = 0; x <= 1023; ++x) {
            const double d = vectorLength(512 - x, 512 - y);
            if (d >= 513) continue;
            const float vR = float(238.0 + 16.0 * sinDeg(std::pow(4.0 * y, double(1.01f))) * cosDeg(x / 2 + y));
            const float vG = float(238.0 + 16.0 * sinDeg(std::pow(4.0 * y, double(0.98f))) * sinDeg(x / 3 + y));
            const float vB = float(238.0 + 16.0 * cosDeg(4.0 * y) * cosDeg(x / 2 - y));
            planet.put(x, y, opaque(shade(vR, x, y), shade(vG, x, y), shade(vB, x, y)));
        }
    out.planet = planet.pixels;

    Canvas stars(800, 600, 0xFF000020u);
    OracleRandom random;
    for (int i = 0; i <= 40000; ++i) {
        // Level, row, column: this draw order decides where every later dot falls.
        const int c = random.between(0, 16);
        const int y = random.between(0, 599);
        const int x = random.between(0, 799);
        stars.put(x, y, 0xFF081020u + static_cast<uint32_t>(c) * 0x20408u);
    }
    out.stars = stars.pixels;
    return out;
}
