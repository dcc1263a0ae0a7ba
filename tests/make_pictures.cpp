// Writes the reference pictures that the picture test compares the game
// with: `make pictures`, or make_pictures FOLDER. Look at each before
// committing it: the test only holds the game to what is in them.
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform.h"
#include "scenes.h"
#include "support.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    stbi_write_png_compression_level = 9;
    bool written = true;
    for (const Scene& scene : scenes()) {
        Game game;
        playScene(scene, game);
        std::vector<unsigned char> rgb;
        for (uint32_t p : platform::headless::readScreen()) {
            rgb.push_back(static_cast<unsigned char>(p >> 16));
            rgb.push_back(static_cast<unsigned char>(p >> 8));
            rgb.push_back(static_cast<unsigned char>(p));
        }
        platform::stop();
        removeScratchDirectories();
        const std::string path = folder + "/" + scene.name + ".png";
        if (stbi_write_png(path.c_str(), 800, 600, 3, rgb.data(), 800 * 3) == 0) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            written = false;
            continue;
        }
        std::printf("%s\n", path.c_str());
    }
    return written ? 0 : 1;
}
