// The game's one random generator. It is never seeded: the same sky and the
// same flame flicker on every start.
#pragma once

#include <random>

// The minimal standard generator, multiplier 48271, modulus 2^31 - 1.
std::minstd_rand& randomGenerator();

// Restarts the sequence from its start state (4660), as a new program would.
void resetRandom();

// A real in [0, 1) built from two successive states.
double randomReal();

// An integer in [lo, hi], hi > lo.
int randomInt(int lo, int hi);
