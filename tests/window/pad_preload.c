/* A game controller for the real game in a real window, plugged in and
 * worked from outside: preloaded into the game (LD_PRELOAD), it wraps
 * SDL_PollEvent and, before each call reaches SDL, carries out the
 * commands a test has appended to the file named by QV_PAD_COMMANDS, one a
 * line:
 *   plug                      a controller comes (SDL's virtual joystick of
 *                             the game-controller type, with every button
 *                             and axis up to the D-pad and the triggers)
 *   unplug                    it goes
 *   press BUTTON / release BUTTON    by SDL's names: a, back, start, dpleft...
 *   axis AXIS VALUE           leftx -32768..32767, righttrigger 0..32767...
 * The game sees the controller as it sees any: through SDL's own events.
 * Each command done is written to QV_PAD_COMMANDS.done, one a line. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

typedef int (*PollEvent)(SDL_Event*);

static long done;  /* bytes of the command file carried out */
static SDL_Joystick* pad;

static const int buttonCount = SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1;
static const int axisCount = SDL_CONTROLLER_AXIS_MAX;

/* SDL maps the virtual joystick's whole axis onto a trigger's travel. */
static Sint16 raw(SDL_GameControllerAxis axis, int value)
{
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) value = 2 * value - 32768;
    return (Sint16)(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

static int plug(void)
{
    if (pad != NULL) return 0;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.nbuttons = (Uint16)buttonCount;
    desc.naxes = (Uint16)axisCount;
    desc.button_mask = (1u << buttonCount) - 1;
    desc.axis_mask = (1u << axisCount) - 1;
    desc.name = "Window test controller";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return 0;
    pad = SDL_JoystickOpen(index);
    if (pad == NULL) return 0;
    /* The triggers at rest. */
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    return 1;
}

static int unplug(void)
{
    if (pad == NULL) return 0;
    const SDL_JoystickID id = SDL_JoystickInstanceID(pad);
    SDL_JoystickClose(pad);
    pad = NULL;
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
        if (SDL_JoystickGetDeviceInstanceID(index) == id) return SDL_JoystickDetachVirtual(index) == 0;
    return 0;
}

static int carryOut(char* line)
{
    char* words[3] = {NULL, NULL, NULL};
    int count = 0;
    for (char* word = strtok(line, " \t\r"); word != NULL && count < 3; word = strtok(NULL, " \t\r"))
        words[count++] = word;
    if (count == 0) return 0;
    if (strcmp(words[0], "plug") == 0) return plug();
    if (strcmp(words[0], "unplug") == 0) return unplug();
    if (pad == NULL || count < 2) return 0;
    if (strcmp(words[0], "press") == 0 || strcmp(words[0], "release") == 0) {
        const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(words[1]);
        if (button < 0 || button >= buttonCount) return 0;
        return SDL_JoystickSetVirtualButton(pad, button, words[0][0] == 'p' ? SDL_PRESSED : SDL_RELEASED) == 0;
    }
    if (strcmp(words[0], "axis") == 0 && count == 3) {
        const SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(words[1]);
        if (axis < 0 || axis >= axisCount) return 0;
        return SDL_JoystickSetVirtualAxis(pad, axis, raw(axis, atoi(words[2]))) == 0;
    }
    return 0;
}

/* The new whole lines of the command file, carried out in order. */
static void readCommands(void)
{
    const char* path = getenv("QV_PAD_COMMANDS");
    struct stat info;
    if (path == NULL || stat(path, &info) != 0 || info.st_size <= done) return;
    FILE* file = fopen(path, "r");
    if (file == NULL || fseek(file, done, SEEK_SET) != 0) {
        if (file != NULL) fclose(file);
        return;
    }
    char report[4096];
    snprintf(report, sizeof report, "%s.done", path);
    FILE* log = fopen(report, "a");
    char line[256];
    while (fgets(line, sizeof line, file) != NULL) {
        const size_t length = strlen(line);
        if (length == 0 || line[length - 1] != '\n') break; /* not all written yet */
        done += (long)length;
        line[length - 1] = '\0';
        char command[256];
        memcpy(command, line, length);
        const int ok = carryOut(line);
        if (log != NULL) fprintf(log, "%s %s\n", ok ? "done" : "failed", command);
    }
    if (log != NULL) fclose(log);
    fclose(file);
}

int SDL_PollEvent(SDL_Event* event)
{
    static PollEvent next;
    if (next == NULL) next = (PollEvent)dlsym(RTLD_NEXT, "SDL_PollEvent");
    if (SDL_WasInit(SDL_INIT_JOYSTICK) != 0) readCommands();
    return next(event);
}
