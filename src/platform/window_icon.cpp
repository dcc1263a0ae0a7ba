// The window's icon. SDL gives a window one picture; an X11 window can carry
// every size at once, and the window manager takes the one that fits each
// place, so that 16 pixels in a title bar are not 256 scaled down by it.
#include <algorithm>

#include "sdl_state.h"

// Last: Xlib's macros (Bool, None, Status) must not meet the headers above.
#include <SDL_syswm.h>

namespace platform {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// _NET_WM_ICON: width, height and the ARGB pixels of each size in turn. The
// functions come from the libX11 that SDL has already loaded, so the game
// needs no library it did not need before.
bool setX11Icons(SDL_Window* window, const std::vector<Icon>& icons)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* x11 = SDL_LoadObject("libX11.so.6");
    if (x11 == nullptr) return false;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using ChangeProperty = int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int);
    using RequestSize = long (*)(Display*);
    using Flush = int (*)(Display*);
    const auto internAtom = reinterpret_cast<InternAtom>(SDL_LoadFunction(x11, "XInternAtom"));
    const auto changeProperty = reinterpret_cast<ChangeProperty>(SDL_LoadFunction(x11, "XChangeProperty"));
    const auto maxRequest = reinterpret_cast<RequestSize>(SDL_LoadFunction(x11, "XMaxRequestSize"));
    const auto bigRequest = reinterpret_cast<RequestSize>(SDL_LoadFunction(x11, "XExtendedMaxRequestSize"));
    const auto flush = reinterpret_cast<Flush>(SDL_LoadFunction(x11, "XFlush"));
    const bool found = internAtom && changeProperty && maxRequest && bigRequest && flush;
    if (found) {
        Display* display = info.info.x11.display;
        // The property goes in one request, which the server takes only up
        // to its size limit (in 4-byte units, 7 of them the request's own);
        // the largest sizes are left out until it fits.
        const long limit = std::max(maxRequest(display), bigRequest(display)) - 7;
        std::vector<const Icon*> sizes;
        for (const Icon& icon : icons) sizes.push_back(&icon);
        std::sort(sizes.begin(), sizes.end(), [](const Icon* a, const Icon* b) { return a->size < b->size; });
        std::vector<long> data;  // Xlib takes 32-bit items as longs
        for (const Icon* icon : sizes) {
            const long words = 2 + static_cast<long>(icon->pixels.size());
            if (static_cast<long>(data.size()) + words > limit) break;
            data.push_back(icon->size);
            data.push_back(icon->size);
            for (uint32_t argb : icon->pixels) data.push_back(static_cast<long>(argb));
        }
        changeProperty(display, info.info.x11.window, internAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                       PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size()));
        flush(display);
    }
    SDL_UnloadObject(x11);
    return found;
}
#endif

}  // namespace

void setWindowIcon(const std::function<std::vector<Icon>()>& pictures)
{
    SDL_Window* window = detail::state().window;
    if (window == nullptr) return;
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    // Nothing to do, so nothing to draw: the Windows program carries its
    // icon group, a picture for every size, compiled into the .exe (SDL
    // gives its window class the program's first icon; one picture from SDL
    // would replace them all, scaled by Windows for the small places), and
    // the page's icons are files beside it.
    (void)pictures;
#else
    const std::vector<Icon> icons = pictures();
    if (icons.empty()) return;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (setX11Icons(window, icons)) return;
#endif
    // Elsewhere SDL takes one picture: the largest, for the system to scale
    // down.
    const Icon& largest =
        *std::max_element(icons.begin(), icons.end(), [](const Icon& a, const Icon& b) { return a.size < b.size; });
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(largest.pixels.data()), largest.size,
                                                              largest.size, 32, largest.size * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
#endif
}

}  // namespace platform
