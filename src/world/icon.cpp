#include "world/icon.h"

#include <algorithm>
#include <array>

namespace {

constexpr int source = 256;

// How much of source pixel j lies in icon pixel i, along one axis, in units
// of 1 / size of a source pixel: icon pixel i covers [i * 256, (i + 1) * 256)
// and source pixel j covers [j * size, (j + 1) * size). Each icon pixel's
// weights sum to 256.
struct Span {
    int first = 0;
    std::vector<int> weights;
};

std::vector<Span> spans(int size)
{
    std::vector<Span> result(size);
    for (int i = 0; i < size; ++i) {
        const int from = i * source, to = (i + 1) * source;
        result[i].first = from / size;
        for (int j = from / size; j * size < to; ++j) {
            const int overlap = std::min(to, (j + 1) * size) - std::max(from, j * size);
            result[i].weights.push_back(overlap);
        }
    }
    return result;
}

}  // namespace

std::vector<uint32_t> iconPicture(platform::Image ship, int size)
{
    const platform::Pixmap pixmap = platform::lockImage(ship, 0);
    // The image has its nose towards +x; standing on a planet the lander
    // points up, so icon row y reads image column 255 - y, top to bottom.
    auto upright = [&](int x, int y) { return platform::readPixel(pixmap, source - 1 - y, x); };
    const std::vector<Span> along = spans(size);
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Alpha-weighted sums, so that the colour of transparent pixels
            // (black) does not darken the edges.
            uint64_t alpha = 0;
            std::array<uint64_t, 3> colour{};
            const Span& rows = along[y];
            const Span& columns = along[x];
            for (size_t r = 0; r < rows.weights.size(); ++r)
                for (size_t c = 0; c < columns.weights.size(); ++c) {
                    const uint32_t p = upright(columns.first + static_cast<int>(c), rows.first + static_cast<int>(r));
                    const uint64_t weight = static_cast<uint64_t>(rows.weights[r]) * columns.weights[c];
                    const uint64_t a = weight * (p >> 24);
                    alpha += a;
                    for (int k = 0; k < 3; ++k) colour[k] += a * ((p >> (16 - 8 * k)) & 0xFF);
                }
            constexpr uint64_t area = static_cast<uint64_t>(source) * source;
            const uint32_t coverage = static_cast<uint32_t>((alpha + area / 2) / area);
            if (coverage == 0) continue;
            uint32_t argb = coverage << 24;
            for (int k = 0; k < 3; ++k) argb |= static_cast<uint32_t>((colour[k] + alpha / 2) / alpha) << (16 - 8 * k);
            pixels[static_cast<size_t>(y) * size + x] = argb;
        }
    return pixels;
}

std::vector<platform::Icon> gameIcons(platform::Image ship)
{
    std::vector<platform::Icon> icons;
    for (int size : iconSizes) icons.push_back({size, iconPicture(ship, size)});
    return icons;
}
