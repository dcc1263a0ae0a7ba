/*
 * Derives reals and integers from one shared generator; each number advances it twice.
 */
#include "world/random.h"

namespace {
constexpr std::minstd_rand::result_type startState = 4660;
}

std::minstd_rand& randomGenerator()
{
    static std::minstd_rand generator(startState);
    return generator;
}

void resetRandom() { randomGenerator().seed(startState); }

double randomReal()
{
    const double s1 = static_cast<double>(randomGenerator()() & 0x1FFFFFFCu);
    const double s2 = static_cast<double>(randomGenerator()() & 0x1FFFFFF8u);
    // The second term stays below 4, the smallest step of s1, so the result never reaches 1.
    return (s1 + s2 / 134217728.0) / 536870912.0;  // 2^27, 2^29
}

int randomInt(int lo, int hi) { return lo + static_cast<int>(randomReal() * (hi - lo + 1)); }
