// Whole screens, pinned: each scene's picture is compared pixel for pixel
// with its reference picture in tests/pictures, made by `make pictures` and
// checked by eye before they were committed. A deliberate change of the
// picture is made there again and shows in review.
#include <gtest/gtest.h>

#include <string>
#include <vector>

// The reference pictures are read on one thread. Thread-local state would
// not link into the WebAssembly suites, built with bulk memory but without
// atomics.
#define STBI_NO_THREAD_LOCALS
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "platform.h"
#include "scenes.h"
#include "support.h"

namespace {

std::string comparison(const std::string& name)
{
    const std::string path = std::string(QV_PICTURES_DIR) + "/" + name + ".png";
    int width = 0, height = 0, channels = 0;
    stbi_uc* reference = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (reference == nullptr) return "cannot read " + path;
    const std::vector<uint32_t> screen = platform::headless::readScreen();
    std::string result;
    if (width != 800 || height != 600 || screen.size() != 800u * 600u) {
        result = path + " is " + std::to_string(width) + " x " + std::to_string(height);
    } else {
        int differ = 0;
        for (size_t i = 0; i < screen.size(); ++i) {
            const int r = screen[i] >> 16 & 0xFF, g = screen[i] >> 8 & 0xFF, b = screen[i] & 0xFF;
            const stbi_uc* want = reference + 3 * i;
            if (r == want[0] && g == want[1] && b == want[2]) continue;
            if (++differ <= 5)
                result += "(" + std::to_string(i % 800) + ", " + std::to_string(i / 800) + ") is (" + std::to_string(r) +
                          ", " + std::to_string(g) + ", " + std::to_string(b) + "), not (" +
                          std::to_string(want[0]) + ", " + std::to_string(want[1]) + ", " +
                          std::to_string(want[2]) + ")\n";
        }
        if (differ > 0)
            result = std::to_string(differ) + " pixels differ from " + path + "; the first:\n" + result +
                     "(a deliberate change: make pictures, look at them, commit them)";
    }
    stbi_image_free(reference);
    return result;
}

}  // namespace

TEST(ReferencePictures, EveryScreenIsItsPicture)
{
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        Game game;
        playScene(scene, game);
        EXPECT_EQ(comparison(scene.name), "");
        platform::stop();
    }
}
