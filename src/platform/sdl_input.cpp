// Input polling on SDL events: held keys, press counts, mouse, close box.
// The keyboard, the game controllers (controllers.cpp) and, in the browser,
// the page's touch controls all press the same keys here.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include "sdl_state.h"

namespace platform {

using detail::state;

namespace {

// SDL key codes of the keys the game may ask for, as Windows virtual-key codes.
int virtualKeyOf(SDL_Keycode key)
{
    switch (key) {
    case SDLK_ESCAPE: return keyEscape;
    case SDLK_LEFT: return keyLeft;
    case SDLK_UP: return keyUp;
    case SDLK_RIGHT: return keyRight;
    case SDLK_DOWN: return 40;
    case SDLK_RETURN: return 13;
    case SDLK_SPACE: return 32;
    default: break;
    }
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    return -1;
}

SDL_Keycode keycodeOf(int virtualKey)
{
    switch (virtualKey) {
    case keyEscape: return SDLK_ESCAPE;
    case keyLeft: return SDLK_LEFT;
    case keyUp: return SDLK_UP;
    case keyRight: return SDLK_RIGHT;
    case 40: return SDLK_DOWN;
    case 13: return SDLK_RETURN;
    case headless::keypadEnter: return SDLK_KP_ENTER;
    case 32: return SDLK_SPACE;
    default: break;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') return SDLK_a + (virtualKey - 'A');
    if (virtualKey >= '0' && virtualKey <= '9') return SDLK_0 + (virtualKey - '0');
    return SDLK_UNKNOWN;
}

bool validKey(int virtualKey) { return virtualKey >= 0 && virtualKey < 256; }

}  // namespace

void detail::handleEvent(const SDL_Event& event)
{
    InputState& in = state().input;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool press = event.type == SDL_KEYDOWN && event.key.repeat == 0;
        if (press && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) ++in.startButtonHits;
        const int vk = virtualKeyOf(key);
        if (!validKey(vk)) break;
        if (event.type == SDL_KEYUP) {
            in.keysHeld[vk] = false;
        } else if (press) {
            in.keysHeld[vk] = true;
            ++in.hits[vk];
        }
        break;
    }
    case SDL_MOUSEMOTION:
        in.mouseX = event.motion.x;
        in.mouseY = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        in.mouseX = event.button.x;
        in.mouseY = event.button.y;
        if (event.button.button == SDL_BUTTON_LEFT) ++in.mouseHits;
        break;
    case SDL_QUIT: in.closeRequested = true; break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: detail::redrawWindow(); break;
    case SDL_WINDOWEVENT:
        // Shown again, uncovered or resized, a window may have lost its picture.
        detail::redrawWindow();
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) in.closeRequested = true;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // Whatever was held or pressed belongs to a window the player left.
            const int mx = in.mouseX, my = in.mouseY;
            const bool close = in.closeRequested;
            in = InputState{};
            in.mouseX = mx;
            in.mouseY = my;
            in.closeRequested = close;
            detail::releaseControllers();
        }
        break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: detail::handleControllerEvent(event); break;
    default: break;
    }
}

namespace {
void pushDueRepeats();
}

void pumpEvents()
{
    if (!state().started) return;
    pushDueRepeats();
    detail::lookAtControllers();
    SDL_Event event;
    while (SDL_PollEvent(&event)) detail::handleEvent(event);
}

bool keyDown(int virtualKey)
{
    pumpEvents();
    if (!validKey(virtualKey)) return false;
    const detail::InputState& in = state().input;
    return in.keysHeld[virtualKey] || in.pageHeld[virtualKey] || detail::controllersHold(virtualKey);
}

int keyHits(int virtualKey)
{
    pumpEvents();
    if (!validKey(virtualKey)) return 0;
    const int hits = state().input.hits[virtualKey];
    state().input.hits[virtualKey] = 0;
    return hits;
}

int startButtonHits()
{
    pumpEvents();
    const int hits = state().input.startButtonHits;
    state().input.startButtonHits = 0;
    return hits;
}

int mouseX()
{
    pumpEvents();
    return state().input.mouseX;
}

int mouseY()
{
    pumpEvents();
    return state().input.mouseY;
}

int mouseHits()
{
    pumpEvents();
    const int hits = state().input.mouseHits;
    state().input.mouseHits = 0;
    return hits;
}

bool closeRequested()
{
    pumpEvents();
    const bool requested = state().input.closeRequested;
    state().input.closeRequested = false;
    return requested;
}

#ifdef __EMSCRIPTEN__
// The page's touch controls, called by the page's own script as a finger
// comes to rest on a control or leaves it: the control's key is held in
// between, and each rest is a press.
extern "C" EMSCRIPTEN_KEEPALIVE void qvPageKey(int virtualKey, int down)
{
    if (!state().started || !validKey(virtualKey)) return;
    detail::InputState& in = state().input;
    if (down != 0 && !in.pageHeld[virtualKey]) ++in.hits[virtualKey];
    in.pageHeld[virtualKey] = down != 0;
}
#endif

// ------------------------------------------------------- scripted input

namespace {

void pushKey(Uint32 type, int virtualKey, bool repeat = false)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = keycodeOf(virtualKey);
    event.key.keysym.scancode = SDL_GetScancodeFromKey(event.key.keysym.sym);
    SDL_PushEvent(&event);
}

// A held key repeats as a keyboard repeats it by default: the first repeat
// half a second after the press, then about 30 a second, only for the last
// key pressed, each a key-down event marked as a repeat. The repeats due by
// the clock are sent before any later scripted event, so they arrive in
// the order a keyboard would send them.
constexpr uint32_t repeatDelay = 500;
constexpr uint32_t repeatInterval = 33;
constexpr int mostRepeatsAtOnce = 64;  // a long jump of the clock is not replayed in full

void pushDueRepeats()
{
    detail::InputState& in = state().input;
    if (in.repeatingKey < 0) return;
    const uint32_t now = millisecs();
    for (int sent = 0; static_cast<int32_t>(now - in.nextRepeat) >= 0; ++sent) {
        if (sent == mostRepeatsAtOnce) {
            in.nextRepeat = now + repeatInterval;
            break;
        }
        pushKey(SDL_KEYDOWN, in.repeatingKey, true);
        in.nextRepeat += repeatInterval;
    }
}

}  // namespace

void headless::keyPress(int virtualKey)
{
    pushDueRepeats();
    pushKey(SDL_KEYDOWN, virtualKey);
    state().input.repeatingKey = virtualKey;
    state().input.nextRepeat = millisecs() + repeatDelay;
}

void headless::keyRelease(int virtualKey)
{
    pushDueRepeats();
    pushKey(SDL_KEYUP, virtualKey);
    if (state().input.repeatingKey == virtualKey) state().input.repeatingKey = -1;
}

void headless::mouseMove(int x, int y)
{
    pushDueRepeats();
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}

void headless::mouseClick(int x, int y, MouseButton button)
{
    mouseMove(x, y);
    SDL_Event event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button == MouseButton::right    ? SDL_BUTTON_RIGHT
                          : button == MouseButton::middle ? SDL_BUTTON_MIDDLE
                                                          : SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    SDL_PushEvent(&event);
}

void headless::requestClose()
{
    pushDueRepeats();
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void headless::loseFocus()
{
    pushDueRepeats();
    state().input.repeatingKey = -1;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
}

}  // namespace platform
