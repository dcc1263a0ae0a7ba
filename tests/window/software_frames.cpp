// A window without an accelerated renderer keeps a frame's drawing until
// the flip and draws nothing when the frame repeats the last one's picture.
// This plays short scripted runs of frames headless and in such a window
// (it needs a display: run under Xvfb) and fails unless, after every flip,
// the window's picture is the headless one: the runs are the frames that
// must be drawn again although their calls repeat, beside ones that need
// not be.
//   software_frames
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform.h"

namespace {

constexpr int width = 800, height = 600;
constexpr int framesPerRun = 4;

struct Images {
    platform::Image sky, sprite;
};

void paint(platform::Image image, uint32_t argb)
{
    platform::Pixmap pixels = platform::lockImage(image, 0);
    platform::clearPixmap(pixels, argb);
    platform::unlockImage(image, 0);
}

Images makeImages()
{
    Images images{platform::createImage(width, height, 1), platform::createImage(24, 24, 1)};
    paint(images.sky, 0xFF203040u);
    paint(images.sprite, 0xFFE0C020u);
    return images;
}

void plain()
{
    platform::setBlend(platform::Blend::alpha);
    platform::setColor(255, 255, 255);
    platform::setAlpha(1);
}

// A translucent square over what the canvas held: drawn again, it piles up.
void haze()
{
    platform::setAlpha(0.25);
    platform::fillRect(100, 100, 50, 50);
    plain();
}

struct Run {
    const char* name;
    std::function<void(const Images&, int frame)> draw;
};

const Run runs[] = {
    {"the same picture every frame",
     [](const Images& images, int) {
         platform::drawImage(images.sky, 0, 0, 0);
         platform::drawImage(images.sprite, 200, 150, 0);
         platform::drawText("STILL", 300, 300);
     }},
    {"the sprite moves",
     [](const Images& images, int frame) {
         platform::drawImage(images.sky, 0, 0, 0);
         platform::drawImage(images.sprite, 200 + 3 * frame, 150, 0);
     }},
    {"the sprite repainted before the frame",
     [](const Images& images, int frame) {
         paint(images.sprite, 0xFF000000u | static_cast<uint32_t>(0x40 * frame) << 8);
         platform::drawImage(images.sky, 0, 0, 0);
         platform::drawImage(images.sprite, 200, 150, 0);
     }},
    {"the sky repainted between the frames' drawing",
     [](const Images& images, int frame) {
         platform::drawImage(images.sky, 0, 0, 0);
         platform::drawImage(images.sprite, 200, 150, 0);
         paint(images.sky, 0xFF000000u | static_cast<uint32_t>(0x30 * frame));
     }},
    {"an image made in the middle of the frame",
     [](const Images& images, int) {
         platform::drawImage(images.sky, 0, 0, 0);
         platform::createImage(1, 1, 1);
         platform::drawImage(images.sprite, 200, 150, 0);
     }},
    {"the sky with a hole",
     [](const Images& images, int frame) {
         if (frame == 0) {
             platform::Pixmap pixels = platform::lockImage(images.sky, 0);
             platform::writePixel(pixels, 120, 120, 0);
             platform::unlockImage(images.sky, 0);
         }
         platform::drawImage(images.sky, 0, 0, 0);
         haze();
     }},
    {"nothing paints over the last frame", [](const Images&, int) { haze(); }},
    {"the sky half a pixel off",
     [](const Images& images, int) {
         platform::drawImage(images.sky, 0.5, 0, 0);
         haze();
     }},
    {"the sky translucent",
     [](const Images& images, int) {
         platform::setAlpha(0.5);
         platform::drawImage(images.sky, 0, 0, 0);
         plain();
         haze();
     }},
    {"the sky added",
     [](const Images& images, int) {
         platform::setBlend(platform::Blend::additive);
         platform::drawImage(images.sky, 0, 0, 0);
         plain();
     }},
};

// The run's pictures after each frame, on the driver.
bool play(const Run& run, platform::Driver driver, std::vector<std::vector<uint32_t>>& pictures)
{
    if (!platform::start(driver) || !platform::openWindow(width, height)) {
        std::fprintf(stderr, "cannot open the %s: %s\n", driver == platform::Driver::window ? "window" : "canvas",
                     platform::lastError().c_str());
        platform::stop();
        return false;
    }
    if (driver == platform::Driver::window && platform::rendererName() != "software") {
        std::fprintf(stderr, "the window drew with '%s', not the platform's own drawing\n",
                     platform::rendererName().c_str());
        platform::stop();
        return false;
    }
    platform::setAutoMidHandle(false);
    const Images images = makeImages();
    for (int frame = 0; frame < framesPerRun; ++frame) {
        plain();
        run.draw(images, frame);
        platform::flip();
        pictures.push_back(platform::headless::readScreen());
    }
    platform::stop();
    return true;
}

}  // namespace

int main()
{
    // SDL's software renderer asked for: the platform draws for itself.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    int failures = 0;
    for (const Run& run : runs) {
        std::vector<std::vector<uint32_t>> headless, window;
        if (!play(run, platform::Driver::headless, headless) || !play(run, platform::Driver::window, window)) return 1;
        for (int frame = 0; frame < framesPerRun; ++frame) {
            if (window[frame] == headless[frame]) continue;
            std::printf("FAIL: %s: frame %d in the window is not the headless picture\n", run.name, frame);
            ++failures;
            break;
        }
    }
    std::printf("%s\n", failures == 0 ? "software frames: passed" : "software frames: failed");
    return failures == 0 ? 0 : 1;
}
