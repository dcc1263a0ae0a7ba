#include "world/images.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "maths.h"
#include "world/random.h"

platform::Image imgShip;

using platform::cosDeg;
using platform::sinDeg;

namespace {

uint32_t opaque(int red, int green, int blue)
{
    return 0xFF000000u + static_cast<uint32_t>(red) * 65536u + static_cast<uint32_t>(green) * 256u +
           static_cast<uint32_t>(blue);
}

void makeShip(platform::Image image)
{
    const platform::Pixmap pixmap = platform::lockImage(image, 0);
    platform::clearPixmap(pixmap, 0);
    for (int a = 0; a <= 255; ++a) {
        const int h = (a >= 12 && a <= 48) ? static_cast<int>(24.0 - double(0.28f) * a) : 0;
        const int e = static_cast<int>(-29.0 + double(0.615f) * a - 13.0 * sinDeg(double(2.6f) * (a - 48)));
        const int p = 50000 / (a + 248);
        const int q = 50000 / (a + 200);
        const int m = 720 / (270 - a) + 76;
        // Where h is 0 the nozzle rows run backwards and nothing is written.
        writeGradientColumn(pixmap, a, 92 - h, 91 + h, 64, 64, 64, 64, 64, 64);
        writeGradientColumn(pixmap, a, 164 - h, 163 + h, 64, 64, 64, 64, 64, 64);
        writeGradientColumn(pixmap, a, 128 - h, 127 + h, 64, 64, 64, 64, 64, 64);
        if (a >= 48) writeGradientColumn(pixmap, a, e, 255 - e, 96, 128, 128, 96, 96, 127);
        if (a <= 47) {
            writeGradientColumn(pixmap, a, p, q, 96, 96, 96, 156, 156, 156);
            writeGradientColumn(pixmap, a, 255 - q, 255 - p, 96, 96, 96, 156, 156, 156);
        }
        if (a >= 48) writeGradientColumn(pixmap, a, m, 255 - m, 96, 96, 96, 156, 156, 156);
        if (a >= 220 && a <= 232) {
            const int n = static_cast<int>(116.0 - std::sqrt(static_cast<double>(232 - a)));
            writeGradientColumn(pixmap, a, n, 255 - n, 32, 32, 128, 32, 32, 51);
        }
    }
    platform::unlockImage(image, 0);
}

void makeFlame(platform::Image image)
{
    for (int f = 0; f < 3; ++f) {
        const platform::Pixmap pixmap = platform::lockImage(image, f);
        platform::clearPixmap(pixmap, 0);
        for (int a = 0; a <= 255; ++a) {
            double v = 0;
            if (f == 0) v = static_cast<double>(a * a) / 361.0;
            if (f == 1) v = std::pow(static_cast<double>(a), double(1.7f)) / double(68.5f);
            if (f == 2) v = std::pow(static_cast<double>(a), double(1.4f)) / 13.0;
            const int h = static_cast<int>(64.0 - 64.0 * sinDeg(v));
            writeGradientColumn(pixmap, a, h, 127 - h, 255, 128, 0, 0, 127, 204);
        }
        platform::unlockImage(image, f);
    }
}

void makeArrow(platform::Image image)
{
    const platform::Pixmap pixmap = platform::lockImage(image, 0);
    platform::clearPixmap(pixmap, 0);
    for (int a = 0; a <= 63; ++a) {
        const int d = a >= 33 ? a - 48 : 0;
        writeGradientColumn(pixmap, a, 16 + d, 48 - d, 128, 128, 128, 127, 127, 127);
    }
    platform::unlockImage(image, 0);
}

// The planet disc is a million pixels, each with a handful of powers and
// trigonometric functions, right on the start-up path. Every term that is
// constant along a row is taken once per row, every cosine or sine of a whole
// number of degrees comes from a table, and the darkening factor, a function
// of dx^2 + dy^2 alone, is computed once per distinct distance. Each of these
// values is produced by the very expression the per-pixel formula uses, so
// the pixels are the same to the bit.
constexpr int planetSize = 1024;
constexpr int planetCentre = 512;
constexpr int discLimit = 513 * 513;  // dx^2 + dy^2 at or past this: d >= 513

// The arguments of the whole-degree terms: x div 2 + y, x div 3 + y, x div 2 - y.
constexpr int wholeLow = -(planetSize - 1);
constexpr int wholeHigh = (planetSize - 1) / 2 + planetSize - 1;

struct PlanetTables {
    std::vector<double> rimFactor;  // by dx^2 + dy^2
    std::vector<double> cosWhole;   // by degrees - wholeLow
    std::vector<double> sinWhole;
};

PlanetTables makePlanetTables()
{
    PlanetTables t;
    t.cosWhole.resize(wholeHigh - wholeLow + 1);
    t.sinWhole.resize(wholeHigh - wholeLow + 1);
    for (int k = wholeLow; k <= wholeHigh; ++k) {
        t.cosWhole[k - wholeLow] = cosDeg(k);
        t.sinWhole[k - wholeLow] = sinDeg(k);
    }
    t.rimFactor.assign(discLimit, 0.0);
    std::vector<bool> known(discLimit, false);
    for (int ay = 0; ay <= planetCentre; ++ay)
        for (int ax = 0; ax <= ay; ++ax) {
            const int n = ax * ax + ay * ay;
            if (n >= discLimit || known[n]) continue;
            const double d = platform::vectorLength(static_cast<float>(ax), static_cast<float>(ay));
            t.rimFactor[n] = cosDeg(72.0 * d / 512.0);
            known[n] = true;
        }
    return t;
}

void planetRow(const PlanetTables& t, platform::Pixmap pixmap, int y)
{
    const int dy = planetCentre - y;
    const double ampR = 16.0 * sinDeg(std::pow(4.0 * y, double(1.01f)));
    const double ampG = 16.0 * sinDeg(std::pow(4.0 * y, double(0.98f)));
    const double ampB = 16.0 * cosDeg(4.0 * y);
    const double* cosWhole = t.cosWhole.data() - wholeLow;
    const double* sinWhole = t.sinWhole.data() - wholeLow;
    for (int x = 0; x < planetSize; ++x) {
        const int dx = planetCentre - x;
        const int n = dx * dx + dy * dy;
        if (n >= discLimit) continue;
        const float vR = static_cast<float>(238.0 + ampR * cosWhole[x / 2 + y]);
        const float vG = static_cast<float>(238.0 + ampG * sinWhole[x / 3 + y]);
        const float vB = static_cast<float>(238.0 + ampB * cosWhole[x / 2 - y]);
        const double factor = t.rimFactor[n];
        platform::writePixel(pixmap, x, y,
                             opaque(static_cast<int>(vR * factor), static_cast<int>(vG * factor),
                                    static_cast<int>(vB * factor)));
    }
}

// The planet's rows in bands, so that start-up can be taken in short steps;
// each row is written by one part only, so any grouping of the rows gives
// the same pixels.
constexpr int planetBand = 64;

void makePlanetBand(const PlanetTables& t, platform::Pixmap pixmap, int firstRow)
{
    // The even rows and the odd ones, side by side where there are two
    // cores.
    platform::runParts(2, [&](int part) {
        for (int y = firstRow + part; y < firstRow + planetBand && y < planetSize; y += 2) planetRow(t, pixmap, y);
    });
}

void makeStars(platform::Image image)
{
    const platform::Pixmap pixmap = platform::lockImage(image, 0);
    platform::clearPixmap(pixmap, 0xFF000020u);
    for (int i = 0; i <= 40000; ++i) {
        const int c = randomInt(0, 16);
        const int y = randomInt(0, 599);
        const int x = randomInt(0, 799);
        platform::writePixel(pixmap, x, y, 0xFF081020u + static_cast<uint32_t>(c) * 0x20408u);
    }
    platform::unlockImage(image, 0);
}

}  // namespace

void writeGradientColumn(platform::Pixmap pixmap, int column, int startRow, int endRow, int baseR, int baseG,
                         int baseB, int ampR, int ampG, int ampB)
{
    if (startRow < 0 || endRow > 255) return;
    for (int y = startRow; y <= endRow; ++y) {
        const double t = static_cast<double>(y - startRow) / (endRow - startRow);
        const float k = static_cast<float>(sinDeg(180.0 * t));
        const int red = static_cast<int>(baseR + ampR * static_cast<double>(k));
        const int green = static_cast<int>(baseG + ampG * static_cast<double>(k));
        const int blue = static_cast<int>(baseB + ampB * static_cast<double>(k));
        platform::writePixel(pixmap, column, y, opaque(red, green, blue));
    }
}

int planetShade(float value, int x, int y)
{
    const double d = platform::vectorLength(static_cast<float>(planetCentre - x), static_cast<float>(planetCentre - y));
    return static_cast<int>(value * cosDeg(72.0 * d / 512.0));
}

std::vector<std::function<void()>> paintSteps(const Images& images)
{
    // The tables are made in the step that clears the planet, and shared by
    // its bands.
    auto tables = std::make_shared<PlanetTables>();
    std::vector<std::function<void()>> steps = {
        [&images] { makeShip(images.ship); },
        [&images] { makeFlame(images.flame); },
        [&images] { makeArrow(images.arrow); },
        [&images, tables] {
            platform::clearPixmap(platform::lockImage(images.planet, 0), 0);
            *tables = makePlanetTables();
        },
    };
    for (int row = 0; row < planetSize; row += planetBand)
        steps.push_back([&images, tables, row] { makePlanetBand(*tables, platform::lockImage(images.planet, 0), row); });
    steps.push_back([&images, tables] {
        platform::unlockImage(images.planet, 0);
        *tables = PlanetTables{};
    });
    steps.push_back([&images] { makeStars(images.stars); });
    return steps;
}

void paintImages(const Images& images)
{
    for (const auto& step : paintSteps(images)) step();
}

std::vector<std::function<void()>> imageSteps(Images& images)
{
    // Creating an image draws nothing from the random generator, so making
    // all five first and painting them after, in the same order, is the same.
    std::vector<std::function<void()>> steps = {
        [&images] {
            platform::setAutoMidHandle(true);
            images.ship = platform::createImage(256, 256, 1);
            images.flame = platform::createImage(256, 128, 3);
            images.arrow = platform::createImage(64, 64, 1);
        },
        [&images] { images.planet = platform::createImage(planetSize, planetSize, 1); },
        [&images] {
            platform::setAutoMidHandle(false);
            images.stars = platform::createImage(800, 600, 1);
        },
    };
    for (auto& step : paintSteps(images)) steps.push_back(std::move(step));
    steps.push_back([&images] { imgShip = images.ship; });
    return steps;
}

Images createImages()
{
    Images images;
    for (const auto& step : imageSteps(images)) step();
    return images;
}
