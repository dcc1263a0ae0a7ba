// Game controllers: one more way of pressing the keys the game reads.
//
// Any device SDL knows as a game controller counts (its own mappings, those
// given in SDL_GAMECONTROLLERCONFIG, the browser's standard gamepad), as
// many as are plugged in. What each holds is taken from its events, as the
// keyboard's is, so a lost focus clears it as it clears the keys, and a
// controller pulled out takes what it held with it.
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>

#include "sdl_state.h"

namespace platform {

using detail::Controller;
using detail::state;
using headless::PadAxis;
using headless::PadButton;

namespace {

// The stick and the trigger count only past half their travel, so a stick
// at rest, or one that drifts a little, fires nothing. The stick's travel
// is 32768 to the left and 32767 to the right.
constexpr int halfStickLeft = -16384;
constexpr int halfStickRight = 16383;
constexpr int halfTrigger = 16383;

bool pastHalfLeft(int stickX) { return stickX < halfStickLeft; }
bool pastHalfRight(int stickX) { return stickX > halfStickRight; }
bool pastHalfTrigger(int trigger) { return trigger > halfTrigger; }

// The keys a controller stands for; every other button and axis does nothing.
constexpr int controllerKeys[] = {keyUp, keyLeft, keyRight, keyEscape};

#ifdef __EMSCRIPTEN__
// The browser hands SDL a trigger as a button that is pressed at the
// lightest touch, so a gamepad's trigger travel is read from the page's
// standard gamepads themselves (followBrowserTriggers). SDL's virtual
// controllers (the tests') keep theirs.
bool triggerTravelFromSdl(int deviceIndex) { return SDL_JoystickIsVirtual(deviceIndex) == SDL_TRUE; }

bool browserTriggerPastHalfNow()
{
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return false;
    constexpr int rightTriggerButton = 7;  // in the standard mapping
    const int count = emscripten_get_num_gamepads();
    for (int i = 0; i < count; ++i) {
        EmscriptenGamepadEvent pad{};
        if (emscripten_get_gamepad_status(i, &pad) != EMSCRIPTEN_RESULT_SUCCESS || !pad.connected) continue;
        if (pad.numButtons > rightTriggerButton && pad.analogButton[rightTriggerButton] > 0.5) return true;
    }
    return false;
}
#else
bool triggerTravelFromSdl(int) { return true; }

bool browserTriggerPastHalfNow() { return false; }
#endif

bool holds(const Controller& c, int virtualKey)
{
    switch (virtualKey) {
    case keyUp:
        return c.buttons[SDL_CONTROLLER_BUTTON_A] || c.buttons[SDL_CONTROLLER_BUTTON_DPAD_UP] ||
               pastHalfTrigger(c.rightTrigger);
    case keyLeft: return c.buttons[SDL_CONTROLLER_BUTTON_DPAD_LEFT] || pastHalfLeft(c.leftX);
    case keyRight: return c.buttons[SDL_CONTROLLER_BUTTON_DPAD_RIGHT] || pastHalfRight(c.leftX);
    case keyEscape: return c.buttons[SDL_CONTROLLER_BUTTON_BACK];
    default: return false;
    }
}

Controller* controllerWithId(SDL_JoystickID id)
{
    auto& all = state().controllers;
    const auto found = std::find_if(all.begin(), all.end(), [id](const Controller& c) { return c.id == id; });
    return found == all.end() ? nullptr : &*found;
}

// Opens every game controller that is not open yet. A device's index in an
// added event may be out of date by the time the event is read (another
// one came or went), so they are all looked at.
void openNewControllers()
{
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (!SDL_IsGameController(index) || controllerWithId(SDL_JoystickGetDeviceInstanceID(index)) != nullptr)
            continue;
        SDL_GameController* handle = SDL_GameControllerOpen(index);
        if (handle == nullptr) continue;
        Controller c;
        c.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
        c.handle = handle;
        c.sdlTrigger = triggerTravelFromSdl(index);
        // What it holds as it comes is held, but no press: a button held
        // while it is plugged in starts nothing.
        for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button)
            c.buttons[button] = SDL_GameControllerGetButton(handle, static_cast<SDL_GameControllerButton>(button)) != 0;
        c.leftX = SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_LEFTX);
        c.rightTrigger = c.sdlTrigger ? SDL_GameControllerGetAxis(handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)
                         : state().browserTriggerPastHalf ? 32767
                                                          : 0;
        state().controllers.push_back(c);
    }
}

void closeOne(const Controller& c)
{
    SDL_GameControllerClose(c.handle);
    // Kept for the tests only: a game with a window would gather one entry
    // for every controller ever pulled out.
    if (state().driver == Driver::headless) state().closedControllers.push_back(c.id);
}

void closeController(SDL_JoystickID id)
{
    Controller* gone = controllerWithId(id);
    if (gone == nullptr) return;
    closeOne(*gone);
    auto& all = state().controllers;
    all.erase(all.begin() + (gone - all.data()));
}

// Whether the game's window has the focus. SDL's keyboard focus alone does
// not say so in the browser, where SDL keeps it on the page's window when
// the page loses the focus; the window's own input focus follows the
// page's.
bool windowHasFocus()
{
    SDL_Window* window = SDL_GetKeyboardFocus();
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

// Whether a change comes from a press made while another window has the
// focus, which the game does not take, as SDL does not on the desktop: a
// button going down, or a stick or trigger moving away from rest. Letting
// go is always taken, so nothing stays held for ever. In the browser SDL
// passes such changes on, keeping its focus on the page's window. With no
// window (headless) there is no other window to have the focus.
bool pressedElsewhere(const Controller& c, const SDL_Event& event)
{
    if (state().window == nullptr || windowHasFocus()) return false;
    if (event.type == SDL_CONTROLLERBUTTONDOWN) return true;
    if (event.type != SDL_CONTROLLERAXISMOTION) return false;
    const int before = event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ? c.leftX
                       : event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? c.rightTrigger
                                                                              : 0;
    return std::abs(static_cast<int>(event.caxis.value)) > std::abs(before);
}

// Applies one change to a controller and counts the presses it makes: a
// key the controller did not hold before and holds now, and A or Start
// for the START button.
void change(Controller& c, const SDL_Event& event)
{
    if (pressedElsewhere(c, event)) return;
    bool before[std::size(controllerKeys)];
    for (size_t k = 0; k < std::size(controllerKeys); ++k) before[k] = holds(c, controllerKeys[k]);

    auto& in = state().input;
    if (event.type == SDL_CONTROLLERAXISMOTION) {
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) c.leftX = event.caxis.value;
        if (event.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT && c.sdlTrigger) c.rightTrigger = event.caxis.value;
    } else if (event.cbutton.button < SDL_CONTROLLER_BUTTON_MAX) {
        const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
        const int button = event.cbutton.button;
        if (down && !c.buttons[button] &&
            (button == SDL_CONTROLLER_BUTTON_A || button == SDL_CONTROLLER_BUTTON_START))
            ++in.startButtonHits;
        c.buttons[button] = down;
    }

    for (size_t k = 0; k < std::size(controllerKeys); ++k)
        if (!before[k] && holds(c, controllerKeys[k])) ++in.hits[controllerKeys[k]];
}

// The browser's triggers, read once a frame as SDL reads the controllers
// and taken as SDL takes their events: a move past half its travel or back
// counts only while the page has the focus, so that a lost focus lets go of
// a trigger held past half, as of everything else, and one pressed while
// the page has no focus fires nothing, until it moves again.
void followBrowserTriggers()
{
    auto& s = state();
    const bool pastHalf = browserTriggerPastHalfNow();
    if (pastHalf == s.browserTriggerPastHalf) return;
    s.browserTriggerPastHalf = pastHalf;
    if (!windowHasFocus()) return;
    for (Controller& c : s.controllers) {
        if (c.sdlTrigger) continue;
        const bool before = holds(c, keyUp);
        c.rightTrigger = pastHalf ? 32767 : 0;
        if (!before && holds(c, keyUp)) ++s.input.hits[keyUp];
    }
}

}  // namespace

void detail::handleControllerEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: openNewControllers(); break;
    case SDL_CONTROLLERDEVICEREMOVED: closeController(event.cdevice.which); break;
    case SDL_CONTROLLERAXISMOTION:
        if (Controller* c = controllerWithId(event.caxis.which)) change(*c, event);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Controller* c = controllerWithId(event.cbutton.which)) change(*c, event);
        break;
    default: break;
    }
}

// Each time SDL takes events it would look at every controller and for any
// plugged in or pulled out, which costs it several system calls, and a
// frame takes events with each of its queries. SDL is left to look only
// when the clock has moved since it last did: in effect at the first query
// of a frame, before anything of the frame is read.
void detail::lookAtControllers()
{
    auto& s = state();
    const uint32_t now = millisecs();
    if (s.controllersLookedAt == now) return;
    s.controllersLookedAt = now;
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) return;
    SDL_JoystickUpdate();
    if (std::any_of(s.controllers.begin(), s.controllers.end(), [](const Controller& c) { return !c.sdlTrigger; }))
        followBrowserTriggers();
}

bool detail::controllersHold(int virtualKey)
{
    const auto& all = state().controllers;
    return std::any_of(all.begin(), all.end(), [virtualKey](const Controller& c) { return holds(c, virtualKey); });
}

void detail::releaseControllers()
{
    for (Controller& c : state().controllers) {
        c.buttons = {};
        c.leftX = 0;
        c.rightTrigger = 0;
    }
}

void detail::closeControllers()
{
    auto& s = state();
    for (detail::TestPad& pad : s.testPads) SDL_JoystickClose(pad.joystick);
    s.testPads.clear();
    for (const Controller& c : s.controllers) closeOne(c);
    s.controllers.clear();
    s.controllersLookedAt.reset();
    s.browserTriggerPastHalf = false;
}

// ------------------------------------------------- controllers for tests

namespace {

detail::TestPad* testPad(int controller)
{
    auto& pads = state().testPads;
    const auto found = std::find_if(pads.begin(), pads.end(), [controller](const detail::TestPad& p) {
        return p.id == controller;
    });
    return found == pads.end() ? nullptr : &*found;
}

// The virtual joystick has a button or axis for each bit of its mask, in
// the order of SDL's game-controller buttons and axes.
int virtualIndex(uint32_t mask, int bit)
{
    if ((mask & (1u << bit)) == 0) return -1;
    int index = 0;
    for (int lower = 0; lower < bit; ++lower) index += (mask >> lower) & 1u;
    return index;
}

// SDL maps a whole axis onto a trigger's half range through a float; the
// raw value that gives exactly `trigger` is looked for beside its estimate.
Sint16 rawTrigger(int trigger)
{
    trigger = std::clamp(trigger, 0, 32767);
    const int estimate = std::clamp(2 * trigger - 32768, -32768, 32767);
    for (int raw = std::max(estimate - 4, -32768); raw <= std::min(estimate + 4, 32767); ++raw) {
        const float normalized = static_cast<float>(raw + 32768) / 65535;
        if (static_cast<int>(normalized * 32767) == trigger) return static_cast<Sint16>(raw);
    }
    return static_cast<Sint16>(estimate);
}

bool isTrigger(PadAxis axis) { return axis == PadAxis::leftTrigger || axis == PadAxis::rightTrigger; }

// SDL's mapping of a test pad: each button and axis it has, in the order of
// its virtual joystick's. SDL would make the same one itself, but only for
// a joystick it has no mapping for, and where it has a default one for
// every joystick (the browser's standard gamepad) that one would win.
std::string padMapping(const char* guid, uint32_t buttonMask, uint32_t axisMask)
{
    std::string mapping = std::string(guid) + ",Quorvalindrex test controller,";
    for (int bit = 0, index = 0; bit < 32; ++bit)
        if ((buttonMask & (1u << bit)) != 0)
            mapping += std::string(SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(bit))) +
                       ":b" + std::to_string(index++) + ",";
    for (int bit = 0, index = 0; bit < 32; ++bit)
        if ((axisMask & (1u << bit)) != 0)
            mapping += std::string(SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(bit))) + ":a" +
                       std::to_string(index++) + ",";
    return mapping;
}

}  // namespace

int headless::plugController(const std::vector<PadButton>& buttons, const std::vector<PadAxis>& axes)
{
    auto& s = state();
    if (!s.started) return -1;
    uint32_t buttonMask = 0, axisMask = 0;
    for (PadButton b : buttons) buttonMask |= 1u << static_cast<int>(b);
    for (PadAxis a : axes) axisMask |= 1u << static_cast<int>(a);
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = static_cast<Uint16>(std::popcount(buttonMask));
    desc.naxes = static_cast<Uint16>(std::popcount(axisMask));
    desc.button_mask = buttonMask;
    desc.axis_mask = axisMask;
    desc.name = "Quorvalindrex test controller";
    // SDL keeps mappings by a joystick's vendor and product: the pad's stand
    // for its buttons and axes, so that pads of other makes keep their own.
    desc.vendor_id = static_cast<Uint16>(0x8000u | axisMask);
    desc.product_id = static_cast<Uint16>(0x8000u | buttonMask);
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return -1;
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    SDL_Joystick* joystick = nullptr;
    if (SDL_GameControllerAddMapping(padMapping(guid, buttonMask, axisMask).c_str()) >= 0)
        joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    detail::TestPad pad{SDL_JoystickInstanceID(joystick), joystick, buttonMask, axisMask};
    s.testPads.push_back(pad);
    // A trigger at rest is at the far end of its raw axis.
    for (PadAxis a : {PadAxis::leftTrigger, PadAxis::rightTrigger})
        if (virtualIndex(axisMask, static_cast<int>(a)) >= 0) padAxis(pad.id, a, 0);
    return pad.id;
}

void headless::unplugController(int controller)
{
    auto& pads = state().testPads;
    detail::TestPad* pad = testPad(controller);
    if (pad == nullptr) return;
    SDL_JoystickClose(pad->joystick);
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == controller) SDL_JoystickDetachVirtual(index);
    pads.erase(pads.begin() + (pad - pads.data()));
}

void headless::padButton(int controller, PadButton button, bool down)
{
    detail::TestPad* pad = testPad(controller);
    if (pad == nullptr) return;
    const int index = virtualIndex(pad->buttonMask, static_cast<int>(button));
    if (index >= 0) SDL_JoystickSetVirtualButton(pad->joystick, index, down ? SDL_PRESSED : SDL_RELEASED);
}

std::vector<int> headless::closedControllers() { return state().closedControllers; }

void headless::padAxis(int controller, PadAxis axis, int value)
{
    detail::TestPad* pad = testPad(controller);
    if (pad == nullptr) return;
    const int index = virtualIndex(pad->axisMask, static_cast<int>(axis));
    if (index < 0) return;
    const Sint16 raw = isTrigger(axis) ? rawTrigger(value) : static_cast<Sint16>(std::clamp(value, -32768, 32767));
    SDL_JoystickSetVirtualAxis(pad->joystick, index, raw);
}

}  // namespace platform
