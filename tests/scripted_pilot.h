// Scripted pilots for whole-mission tests. Like a player, a pilot looks at
// the lander and the planets once per frame and holds some of the three
// arrow keys; it reaches the game only through the headless input.
#pragma once

struct PilotKeys {
    bool left = false, up = false, right = false;
};

// Flies to the lowest-numbered planet not yet landed on, around any other
// planet in the way, and sets down slowly with the nose along the normal.
PilotKeys landingPilot();

// Climbs straight up from wherever the lander rests, cuts the engine at a
// speed of 0.55 and falls back as fast as it rose: a crash every time.
struct CrashingPilot {
    bool climbing = true;
};
PilotKeys crashingPilot(CrashingPilot& pilot);

// Holds exactly the given keys (presses and releases through the headless
// input) for the next frame.
void holdKeys(PilotKeys keys);
