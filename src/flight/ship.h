// The lander and its one-millisecond physics sub-step.
#pragma once

struct TSh {
    float x = 0, y = 0;  // world position of the centre
    float a = 0;         // heading in degrees, never wrapped
    double Sx = 0, Sy = 0;  // velocity
    double Rz = 0;          // turn rate, within -1..1
    double S = 0;           // speed as the last sub-step measured it
};

extern TSh ship;
extern int lives;        // 2 at the start of a run; below 0 the run has failed
extern int landedCount;  // planets landed on in this run; 10 completes it
extern float respawnX, respawnY, respawnA;  // the checkpoint

void shipStep(int rightJet, int mainJet, int leftJet);
