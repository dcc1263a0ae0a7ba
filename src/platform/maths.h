// Degree-based trigonometry and the game's one distance formula.
#pragma once

#include <cmath>

namespace platform {

constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;
constexpr double radiansPerDegree = 3.14159265358979323846 / 180.0;

inline double sinDeg(double degrees) { return std::sin(degrees * radiansPerDegree); }
inline double cosDeg(double degrees) { return std::cos(degrees * radiansPerDegree); }
inline double atanDeg(double ratio) { return std::atan(ratio) * degreesPerRadian; }

// Every distance and speed of the game: both arguments are single-precision
// values (a double is rounded first), each squared as a power with exponent
// 2.0, the sum's square root taken and returned in double precision.
inline double vectorLength(float a, float b)
{
    return std::sqrt(std::pow(static_cast<double>(a), 2.0) + std::pow(static_cast<double>(b), 2.0));
}

}  // namespace platform
