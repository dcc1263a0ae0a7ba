// Window, renderer, drawing state, images and text on SDL2.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "maths.h"
#include "sdl_state.h"

namespace platform {

namespace detail {

State& state()
{
    static State instance;
    return instance;
}

}  // namespace detail

using detail::CanvasCall;
using detail::DrawCall;
using detail::ImageData;
using detail::state;

namespace {

const uint8_t fontRows[96][16] = {
#include "font8x16.inc"
};

bool fail(const std::string& why)
{
    state().error = why;
    return false;
}

// A window nobody can see is no window: with no display SDL would otherwise
// fall back to these drivers and run the game invisibly for ever.
bool showsWindow(const char* videoDriver)
{
    if (videoDriver == nullptr) return false;
    return std::strcmp(videoDriver, "offscreen") != 0 && std::strcmp(videoDriver, "dummy") != 0 &&
           std::strcmp(videoDriver, "evdev") != 0;
}

bool hasDisplayServer()
{
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // A Windows session always has its desktop, and a page its canvas;
    // DISPLAY means nothing there (Wine passes its own through, so Wine
    // alone would not show it).
    return true;
#else
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
#endif
}

#ifdef _WIN32
const char* const noWindowDriver = "no display to open a window on (SDL's video driver shows none)";
#else
const char* const noWindowDriver = "no display to open a window on (is DISPLAY set?)";
#endif

SDL_BlendMode sdlBlend(Blend blend)
{
    return blend == Blend::additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

uint8_t alphaByte(double alpha) { return static_cast<uint8_t>(std::lround(alpha * 255.0)); }

ImageData* imageData(Image image)
{
    auto& images = state().images;
    if (image.id < 0 || image.id >= static_cast<int>(images.size())) return nullptr;
    return &images[image.id];
}

constexpr int fontStride = 96 * glyphWidth;  // texels per row of the glyphs side by side

bool makeFont()
{
    auto& s = state();
    std::vector<uint32_t> pixels(fontStride * glyphHeight, 0x00FFFFFFu);
    for (int glyph = 0; glyph < 96; ++glyph)
        for (int row = 0; row < glyphHeight; ++row)
            for (int col = 0; col < glyphWidth; ++col)
                if (fontRows[glyph][row] & (0x80 >> col))
                    pixels[row * fontStride + glyph * glyphWidth + col] = 0xFFFFFFFFu;
    if (!s.canvas.empty()) {
        s.fontTexels = std::move(pixels);
        return true;
    }
    s.font = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, fontStride, glyphHeight);
    if (s.font == nullptr) return fail(std::string("cannot make the font texture: ") + SDL_GetError());
    SDL_UpdateTexture(s.font, nullptr, pixels.data(), fontStride * 4);
    SDL_SetTextureScaleMode(s.font, SDL_ScaleModeNearest);
    return true;
}

// ------------------------------------------------- the software path

raster::Canvas canvas()
{
    auto& s = state();
    return {s.canvas.data(), s.canvasWidth, s.canvasHeight};
}

raster::Paint paint()
{
    const DrawState& d = state().draw;
    return {d.blend, static_cast<uint8_t>(d.red), static_cast<uint8_t>(d.green), static_cast<uint8_t>(d.blue),
            alphaByte(d.alpha)};
}

void drawCall(const CanvasCall& call)
{
    if (call.fill)
        raster::fillRect(canvas(), call.rect[0], call.rect[1], call.rect[2], call.rect[3], call.paint);
    else
        raster::drawTexture(canvas(), call.texels, call.at, call.paint, call.filter);
}

// Headless, a call draws into the canvas at once; in a window it waits for
// the flip.
void onCanvas(const CanvasCall& call)
{
    auto& s = state();
    if (s.window == nullptr) {
        drawCall(call);
        return;
    }
    s.canvasCalls.push_back(call);
}

// The calls kept so far, into the canvas: before anything reads it, and
// before an image's pixels may change.
void drawCanvasCalls()
{
    auto& s = state();
    for (; s.canvasCallsDrawn < s.canvasCalls.size(); ++s.canvasCallsDrawn) drawCall(s.canvasCalls[s.canvasCallsDrawn]);
}

bool whole(double value) { return value == std::floor(value); }

// Whether the call sets every pixel of the canvas whatever was there: an
// opaque image over all of it, drawn texel for pixel (as the sky is). A
// frame that begins with it is a picture of its calls alone.
bool coversCanvas(const CanvasCall& call)
{
    const auto& s = state();
    const raster::Placement& at = call.at;
    const double left = at.x - at.handleX, top = at.y - at.handleY;
    return !call.fill && call.texels.extents != nullptr && call.texels.extents->opaque && call.paint.alpha == 255 &&
           call.paint.blend == Blend::alpha && at.rotation == 0 && at.scaleX == 1 && at.scaleY == 1 && whole(at.x) &&
           whole(at.y) && whole(at.handleX) && whole(at.handleY) && left <= 0 && top <= 0 &&
           left + call.texels.width >= s.canvasWidth && top + call.texels.height >= s.canvasHeight;
}

// The frame's calls into the canvas, unless it holds their picture already.
// Whether the canvas changed.
bool drawCanvasFrame()
{
    auto& s = state();
    const bool same = s.canvasCurrent && s.canvasCallsDrawn == 0 && !s.canvasCalls.empty() &&
                      coversCanvas(s.canvasCalls.front()) && s.canvasCalls == s.drawnCanvasCalls;
    if (!same) drawCanvasCalls();
    std::swap(s.drawnCanvasCalls, s.canvasCalls);
    s.canvasCalls.clear();
    s.canvasCallsDrawn = 0;
    s.canvasCurrent = true;
    return !same;
}

void forgetCanvasCalls()
{
    auto& s = state();
    s.canvasCalls.clear();
    s.canvasCallsDrawn = 0;
    s.drawnCanvasCalls.clear();
    s.canvasCurrent = false;
}

bool openCanvas(int width, int height)
{
    auto& s = state();
    s.canvasWidth = width;
    s.canvasHeight = height;
    s.canvas.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    forgetCanvasCalls();
    if (s.renderer == nullptr) return true;
    // The window shows the canvas through one streaming texture, copied
    // unscaled: nothing of the software renderer's own drawing is used.
    s.canvasTexture =
        SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (s.canvasTexture == nullptr) return fail(std::string("cannot make the window's texture: ") + SDL_GetError());
    SDL_SetTextureBlendMode(s.canvasTexture, SDL_BLENDMODE_NONE);
    return true;
}

bool isSoftware(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0 ||
           std::strcmp(info.name, "software") == 0;
}

// SDL is given a frame's calls only at the flip, where a frame that draws
// what the frame on the window drew is not given them at all.
void give(const DrawCall& call)
{
    SDL_Renderer* renderer = state().renderer;
    const SDL_FRect target{call.target[0], call.target[1], call.target[2], call.target[3]};
    if (call.texture == nullptr) {
        SDL_SetRenderDrawBlendMode(renderer, call.blend);
        SDL_SetRenderDrawColor(renderer, call.red, call.green, call.blue, call.alpha);
        SDL_RenderFillRectF(renderer, &target);
        return;
    }
    SDL_SetTextureBlendMode(call.texture, call.blend);
    SDL_SetTextureColorMod(call.texture, call.red, call.green, call.blue);
    SDL_SetTextureAlphaMod(call.texture, call.alpha);
    const SDL_Rect part{call.source[0], call.source[1], call.source[2], call.source[3]};
    const SDL_Rect* source = call.wholeTexture ? nullptr : &part;
    const SDL_FPoint centre{call.centre[0], call.centre[1]};
    if (call.turned)
        SDL_RenderCopyExF(renderer, call.texture, source, &target, call.angle, &centre, SDL_FLIP_NONE);
    else
        SDL_RenderCopyF(renderer, call.texture, source, &target);
}

void giveCalls()
{
    auto& s = state();
    for (; s.drawCallsGiven < s.drawCalls.size(); ++s.drawCallsGiven) give(s.drawCalls[s.drawCallsGiven]);
}

void record(DrawCall call)
{
    auto& s = state();
    const DrawState& d = s.draw;
    call.blend = sdlBlend(d.blend);
    call.red = static_cast<uint8_t>(d.red);
    call.green = static_cast<uint8_t>(d.green);
    call.blue = static_cast<uint8_t>(d.blue);
    call.alpha = alphaByte(d.alpha);
    s.drawCalls.push_back(call);
}

SDL_Texture* textureFor(ImageData& data, int frame)
{
    auto& s = state();
    SDL_Texture*& texture = data.textures[frame];
    if (texture == nullptr) {
        texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, data.width,
                                    data.height);
        if (texture == nullptr) return nullptr;
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        data.stale[frame] = true;
    }
    if (data.stale[frame]) {
        // The calls before keep the pixels they were made with; the rest
        // go to SDL at the flip.
        giveCalls();
        s.redrawWindow = true;
        SDL_UpdateTexture(texture, nullptr, data.frames[frame].data(), data.width * 4);
        data.stale[frame] = false;
        data.rowsUploaded[frame] = 0;
    }
    return texture;
}

}  // namespace

// ---------------------------------------------------------------- start-up

bool start(Driver driver)
{
    auto& s = state();
    if (s.started) stop();
    s.driver = driver;
    s.input = {};
    s.closedControllers.clear();
    s.draw = {};
    detail::startFiles(driver);
    detail::startAudio(driver);
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a display server SDL would try each video back-end in turn,
    // and some print their own complaints; one clear line is enough.
    if (driver == Driver::window && !hasDisplayServer()) return fail("no display to open a window on (DISPLAY is not set)");
    Uint32 systems = SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (driver == Driver::window) systems |= SDL_INIT_VIDEO;
    if (SDL_Init(systems) != 0) return fail(std::string("cannot start SDL: ") + SDL_GetError());
    s.started = true;
    // Controllers are one more way to play: without them the keyboard and
    // the mouse still do. The platform has SDL look at them itself, once a
    // frame (lookAtControllers).
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (driver == Driver::window && !showsWindow(SDL_GetCurrentVideoDriver()))
        return fail(noWindowDriver);
    return true;
}

void stop()
{
    auto& s = state();
    detail::closeAudio();
    detail::closeControllers();
    detail::releaseTextures();
    if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s.renderer = nullptr;
    s.window = nullptr;
    s.warmUps = 0;
    s.canvas = {};
    forgetCanvasCalls();
    s.canvasWidth = s.canvasHeight = 0;
    s.fontTexels = {};
    s.headlessOnRealClock = false;
    s.realClockShift = 0;
    if (s.started) SDL_Quit();
    s.started = false;
}

void setAppTitle(const std::string& title) { state().title = title; }

bool openWindow(int width, int height)
{
    auto& s = state();
    if (s.driver == Driver::headless) return openCanvas(width, height) && makeFont();
    s.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_SHOWN);
    if (s.window == nullptr) return fail(std::string("cannot open the window: ") + SDL_GetError());
    // "software" asked for by name (SDL's render driver hint) is the
    // platform's own drawing.
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (wanted == nullptr || SDL_strcasecmp(wanted, "software") != 0)
        s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED);
    if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    if (s.renderer == nullptr) {
        // An SDL built without its software renderer (the page's, which is
        // much the smaller download for it) shows the platform's drawing
        // through the window's own surface.
        if (SDL_GetWindowSurface(s.window) == nullptr)
            return fail(std::string("cannot make a renderer: ") + SDL_GetError());
        return openCanvas(width, height) && makeFont();
    }
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    // SDL's software renderer truncates an image's position and size to
    // whole pixels; the platform's own drawing keeps them as the GPU does.
    if (isSoftware(s.renderer) && !openCanvas(width, height)) return false;
    return makeFont();
}

const std::string& lastError() { return state().error; }

void reportStartFailure(const std::string& program, const std::string& why)
{
    std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
#ifdef _WIN32
    // A windowed program's stderr is seen by nobody who starts it from the
    // desktop.
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, program.c_str(), why.c_str(), state().window);
#endif
}

std::string rendererName()
{
    auto& s = state();
    if (s.driver == Driver::headless) return s.canvas.empty() ? "" : "headless";
    if (s.renderer == nullptr && !s.canvas.empty()) return "software";
    SDL_RendererInfo info{};
    if (s.renderer == nullptr || SDL_GetRendererInfo(s.renderer, &info) != 0) return "";
    return info.name;
}

void detail::releaseTextures()
{
    auto& s = state();
    for (ImageData& data : s.images)
        for (SDL_Texture*& texture : data.textures) {
            if (texture != nullptr) SDL_DestroyTexture(texture);
            texture = nullptr;
        }
    if (s.font != nullptr) SDL_DestroyTexture(s.font);
    s.font = nullptr;
    s.drawCalls.clear();
    s.drawCallsGiven = 0;
    s.shownCalls.clear();
    s.redrawWindow = true;
    if (s.canvasTexture != nullptr) SDL_DestroyTexture(s.canvasTexture);
    s.canvasTexture = nullptr;
}

// ------------------------------------------------------------ drawing state

void setBlend(Blend blend) { state().draw.blend = blend; }

void setColor(int red, int green, int blue)
{
    DrawState& d = state().draw;
    d.red = std::clamp(red, 0, 255);
    d.green = std::clamp(green, 0, 255);
    d.blue = std::clamp(blue, 0, 255);
}

void setAlpha(double alpha) { state().draw.alpha = std::clamp(alpha, 0.0, 1.0); }

void setScale(double scaleX, double scaleY)
{
    state().draw.scaleX = scaleX;
    state().draw.scaleY = scaleY;
}

void setRotation(double degrees) { state().draw.rotation = degrees; }

const DrawState& drawState() { return state().draw; }

// --------------------------------------------------------- drawing, text

void fillRect(double x, double y, double width, double height)
{
    auto& s = state();
    if (!s.canvas.empty()) {
        CanvasCall fill;
        fill.fill = true;
        fill.rect = {x, y, width, height};
        fill.paint = paint();
        onCanvas(fill);
        return;
    }
    if (s.renderer == nullptr) return;
    DrawCall fill;
    fill.target = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width), static_cast<float>(height)};
    record(fill);
}

void drawText(const std::string& text, double x, double y)
{
    auto& s = state();
    const bool software = !s.canvas.empty();
    if (!software && (s.renderer == nullptr || s.font == nullptr)) return;
    const DrawState& d = s.draw;
    const double c = cosDeg(d.rotation);
    const double sn = sinDeg(d.rotation);
    int cell = 0;
    for (unsigned char ch : text) {
        if (ch < 32 || ch > 127) continue;
        const double along = cell * glyphWidth * d.scaleX;
        if (software) {
            // Each cell turns about its own top-left corner, placed along the line.
            CanvasCall glyph;
            glyph.texels = {s.fontTexels.data(), fontStride, (ch - 32) * glyphWidth, 0, glyphWidth, glyphHeight};
            glyph.at = {x + c * along, y + sn * along, 0, 0, d.scaleX, d.scaleY, d.rotation};
            glyph.filter = raster::Filter::nearest;
            glyph.paint = paint();
            onCanvas(glyph);
            ++cell;
            continue;
        }
        DrawCall glyph;
        glyph.texture = s.font;
        glyph.source = {(ch - 32) * glyphWidth, 0, glyphWidth, glyphHeight};
        glyph.target = {static_cast<float>(x + c * along), static_cast<float>(y + sn * along),
                        static_cast<float>(glyphWidth * d.scaleX), static_cast<float>(glyphHeight * d.scaleY)};
        // Turned about its own top-left corner.
        glyph.turned = d.rotation != 0.0;
        glyph.angle = d.rotation;
        record(glyph);
        ++cell;
    }
}

// -------------------------------------------------------------- images

void setAutoMidHandle(bool on) { state().autoMidHandle = on; }

Image createImage(int width, int height, int frames)
{
    auto& s = state();
    if (width <= 0 || height <= 0 || frames <= 0) return Image{};
    drawCanvasCalls();  // before the images may move
    ImageData data;
    data.width = width;
    data.height = height;
    if (s.autoMidHandle) {
        data.handleX = width / 2;
        data.handleY = height / 2;
    }
    // Each frame made clear where it lies (copying one cleared frame costs a
    // start-up as much again), by a plain clearing of memory.
    data.frames.resize(frames);
    for (auto& pixels : data.frames) pixels = std::vector<uint32_t>(static_cast<size_t>(width) * height);
    data.textures.assign(frames, nullptr);
    data.stale.assign(frames, true);
    data.rowsUploaded.assign(frames, 0);
    data.extents.assign(frames, {});
    data.measured.assign(frames, false);
    s.images.push_back(std::move(data));
    const Image image{static_cast<int>(s.images.size()) - 1};
    for (int frame = 0; frame < frames; ++frame) detail::collisionImageChanged(image.id, frame);
    return image;
}

bool detail::uploadTexturesAhead(int bands)
{
    auto& s = state();
    // The software drawing has no textures of its images.
    if (s.renderer == nullptr || !s.canvas.empty()) return true;
    // A band is some hundred kilobytes for the browser to copy.
    constexpr int bandTexels = 128 * 1024;
    for (ImageData& data : s.images)
        for (size_t frame = 0; frame < data.frames.size(); ++frame) {
            if (!data.stale[frame]) continue;
            SDL_Texture*& texture = data.textures[frame];
            if (texture == nullptr) {
                texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, data.width,
                                            data.height);
                if (texture == nullptr) continue;  // the first frame tries again and draws without it
                SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
                data.rowsUploaded[frame] = 0;
            }
            int& row = data.rowsUploaded[frame];
            const int band = std::max(1, bandTexels / data.width);
            while (row < data.height) {
                if (bands-- <= 0) return false;
                const SDL_Rect rows{0, row, data.width, std::min(band, data.height - row)};
                SDL_UpdateTexture(texture, &rows, data.frames[frame].data() + static_cast<size_t>(row) * data.width,
                                  data.width * 4);
                row += rows.h;
            }
            data.stale[frame] = false;
            row = 0;
        }
    // The graphics' programs are made when a draw first needs them, and
    // making one is a long wait for the browser: a fill and a copy that
    // show nothing (wholly transparent, and drawn over by the first
    // frame's sky) have them made now, one a task.
    if (s.warmUps < 2) {
        if (bands <= 0) return false;
        SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 0);
        const SDL_Rect corner{0, 0, 1, 1};
        if (s.warmUps == 0) {
            SDL_RenderFillRect(s.renderer, &corner);
        } else if (s.font != nullptr) {
            SDL_SetTextureBlendMode(s.font, SDL_BLENDMODE_BLEND);
            SDL_SetTextureAlphaMod(s.font, 0);
            SDL_RenderCopy(s.renderer, s.font, &corner, &corner);
        }
        SDL_RenderFlush(s.renderer);
        ++s.warmUps;
        return false;
    }
    return true;
}

int imageWidth(Image image) { return imageData(image) ? imageData(image)->width : 0; }
int imageHeight(Image image) { return imageData(image) ? imageData(image)->height : 0; }
int imageFrames(Image image) { return imageData(image) ? static_cast<int>(imageData(image)->frames.size()) : 0; }
double imageHandleX(Image image) { return imageData(image) ? imageData(image)->handleX : 0.0; }
double imageHandleY(Image image) { return imageData(image) ? imageData(image)->handleY : 0.0; }

Pixmap lockImage(Image image, int frame)
{
    drawCanvasCalls();  // the calls so far draw the pixels as they are
    ImageData* data = imageData(image);
    if (data == nullptr || frame < 0 || frame >= static_cast<int>(data->frames.size())) return Pixmap{};
    return Pixmap{data->frames[frame].data(), data->width, data->height};
}

void clearPixmap(Pixmap pixmap, uint32_t argb)
{
    if (pixmap.pixels == nullptr) return;
    std::fill(pixmap.pixels, pixmap.pixels + static_cast<size_t>(pixmap.width) * pixmap.height, argb);
}

void writePixel(Pixmap pixmap, int x, int y, uint32_t argb)
{
    if (pixmap.pixels == nullptr || x < 0 || y < 0 || x >= pixmap.width || y >= pixmap.height) return;
    pixmap.pixels[static_cast<size_t>(y) * pixmap.width + x] = argb;
}

uint32_t readPixel(Pixmap pixmap, int x, int y)
{
    if (pixmap.pixels == nullptr || x < 0 || y < 0 || x >= pixmap.width || y >= pixmap.height) return 0;
    return pixmap.pixels[static_cast<size_t>(y) * pixmap.width + x];
}

void unlockImage(Image image, int frame)
{
    ImageData* data = imageData(image);
    if (data == nullptr || frame < 0 || frame >= static_cast<int>(data->frames.size())) return;
    data->stale[frame] = true;
    data->rowsUploaded[frame] = 0;
    data->measured[frame] = false;
    state().canvasCurrent = false;
    detail::collisionImageChanged(image.id, frame);
}

void drawImage(Image image, double x, double y, int frame)
{
    auto& s = state();
    ImageData* data = imageData(image);
    if (data == nullptr || frame < 0 || frame >= static_cast<int>(data->frames.size())) return;
    const DrawState& d = s.draw;
    if (!s.canvas.empty()) {
        if (!data->measured[frame]) {
            data->extents[frame] = raster::measureExtents(data->frames[frame].data(), data->width, data->height);
            data->measured[frame] = true;
        }
        CanvasCall copy;
        copy.texels = {data->frames[frame].data(), data->width, 0, 0, data->width, data->height, &data->extents[frame]};
        copy.at = {x, y, data->handleX, data->handleY, d.scaleX, d.scaleY, d.rotation};
        copy.paint = paint();
        onCanvas(copy);
        return;
    }
    if (s.renderer == nullptr) return;
    DrawCall copy;
    copy.texture = textureFor(*data, frame);
    if (copy.texture == nullptr) return;
    copy.wholeTexture = true;
    // SDL scales the rectangle and rotates clockwise about `centre`, measured
    // from the rectangle's corner: the handle, scaled.
    copy.turned = true;
    copy.target = {static_cast<float>(x - data->handleX * d.scaleX), static_cast<float>(y - data->handleY * d.scaleY),
                   static_cast<float>(data->width * d.scaleX), static_cast<float>(data->height * d.scaleY)};
    copy.angle = d.rotation;
    copy.centre = {static_cast<float>(data->handleX * d.scaleX), static_cast<float>(data->handleY * d.scaleY)};
    record(copy);
}

namespace {

// The canvas into the window's own surface, in the surface's order of
// channels (the page's is red first).
bool showOnWindowSurface()
{
    auto& s = state();
    SDL_Surface* surface = SDL_GetWindowSurface(s.window);
    if (surface == nullptr || surface->w != s.canvasWidth || surface->h != s.canvasHeight) return false;
    const Uint32 format = surface->format->format;
    const bool same = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const bool swapped = format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (same || swapped) {
        for (int y = 0; y < s.canvasHeight; ++y) {
            const uint32_t* from = s.canvas.data() + static_cast<size_t>(y) * s.canvasWidth;
            auto* to = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   static_cast<size_t>(y) * surface->pitch);
            if (same) {
                std::memcpy(to, from, static_cast<size_t>(s.canvasWidth) * 4);
                continue;
            }
            for (int x = 0; x < s.canvasWidth; ++x) {
                const uint32_t p = from[x];
                to[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
            }
        }
    } else {
        SDL_ConvertPixels(s.canvasWidth, s.canvasHeight, SDL_PIXELFORMAT_ARGB8888, s.canvas.data(), s.canvasWidth * 4,
                          format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return SDL_UpdateWindowSurface(s.window) == 0;
}

}  // namespace

void flip()
{
    auto& s = state();
    // A software picture goes to the window when the canvas changed or the
    // window lost its picture: copying it is most of what such a frame costs.
    if (s.renderer == nullptr) {
        if (s.window == nullptr || s.canvas.empty()) return;
        if (drawCanvasFrame() || s.redrawWindow) s.redrawWindow = !showOnWindowSurface();
        return;
    }
    if (s.canvasTexture != nullptr) {
        if (!drawCanvasFrame() && !s.redrawWindow) return;
        SDL_UpdateTexture(s.canvasTexture, nullptr, s.canvas.data(), s.canvasWidth * 4);
        SDL_RenderCopy(s.renderer, s.canvasTexture, nullptr, nullptr);
        SDL_RenderPresent(s.renderer);
        s.redrawWindow = false;
        return;
    }
    // The window keeps the picture it shows until it is given another. Calls
    // SDL already has (a read-back) are shown, or they would stay queued
    // into the next frame.
    if (s.redrawWindow || s.drawCallsGiven > 0 || s.drawCalls != s.shownCalls) {
        giveCalls();
        SDL_RenderPresent(s.renderer);
        std::swap(s.shownCalls, s.drawCalls);
    }
    s.drawCalls.clear();
    s.drawCallsGiven = 0;
    s.redrawWindow = false;
}

void detail::redrawWindow() { state().redrawWindow = true; }

// ------------------------------------------------- headless read-back

std::vector<uint32_t> headless::readScreen()
{
    auto& s = state();
    drawCanvasCalls();
    if (!s.canvas.empty()) return s.canvas;
    std::vector<uint32_t> pixels;
    if (s.renderer != nullptr) {
        giveCalls();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(s.renderer, &w, &h);
        pixels.resize(static_cast<size_t>(w) * h);
        SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
    }
    return pixels;
}

uint32_t headless::screenPixel(int x, int y)
{
    auto& s = state();
    drawCanvasCalls();
    if (x < 0 || y < 0 || x >= s.canvasWidth || y >= s.canvasHeight) return 0;
    return s.canvas[static_cast<size_t>(y) * s.canvasWidth + x];
}

bool headless::saveScreen(const std::string& path)
{
    auto& s = state();
    drawCanvasCalls();
    if (s.canvas.empty()) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P6\n%d %d\n255\n", s.canvasWidth, s.canvasHeight);
    for (uint32_t p : s.canvas) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, out);
    }
    return std::fclose(out) == 0;
}

}  // namespace platform
