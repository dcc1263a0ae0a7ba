#include "scripted_pilot.h"

#include <algorithm>
#include <cmath>

#include "flight/ship.h"
#include "platform.h"
#include "platform/maths.h"
#include "world/planets.h"

namespace {

struct Vec {
    double x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
Vec unit(Vec a)
{
    const double l = length(a);
    return l > 0 ? (1.0 / l) * a : Vec{};
}
Vec perpendicular(Vec a) { return {-a.y, a.x}; }

// What the pilot knows of the machine: per sub-step, the engine adds
// 1/1500 along the heading and a held steering jet 1/500 to the turn rate,
// which turns the heading by a fifth of it.
constexpr double thrust = 1.0 / 1500;
constexpr double braking = 0.25 * thrust;  // kept low: the nose must come round first
constexpr double cruiseSpeed = 0.9;
constexpr double touchdownSpeed = 0.06;
constexpr double landerHalf = 16.0;

double radiusOf(const TPl& p) { return 512.0 * p.s; }
Vec centreOf(const TPl& p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
Vec position() { return {ship.x, ship.y}; }
Vec velocity() { return {ship.Sx, ship.Sy}; }

double altitudeAbove(const TPl& p) { return length(position() - centreOf(p)) - radiusOf(p) - landerHalf; }
Vec outwardFrom(const TPl& p) { return unit(position() - centreOf(p)); }

// The pull of this sub-step, as the lander feels it.
Vec gravity()
{
    for (const TPl& p : planets) {
        const double gap = altitudeAbove(p);
        if (gap < 80.0 * p.w) return -(80.0 * p.w - gap) / 4800000 * outwardFrom(p);
    }
    return {};
}

double angleOf(Vec v) { return std::atan2(v.y, v.x) * 180.0 / 3.14159265358979323846; }

// Difference of two headings, in -180..180.
double turnBetween(double from, double to)
{
    double e = std::fmod(to - from, 360.0);
    if (e > 180) e -= 360;
    if (e < -180) e += 360;
    return e;
}

// Steering: a turn rate that still stops on the wanted heading, reached
// with the jets one frame at a time.
void steer(PilotKeys& keys, double error)
{
    // Stopping from turn rate r takes r / 0.002 sub-steps and turns 50 r^2 degrees.
    const double wanted = std::copysign(std::min(0.7 * std::sqrt(std::abs(error) / 50.0), 1.0), error);
    const double band = 0.01;
    if (ship.Rz < wanted - band) keys.right = true;
    else if (ship.Rz > wanted + band) keys.left = true;
}

// The lowest-numbered planet not yet landed on, or -1.
int nextPlanet()
{
    for (int i = 0; i < planetCount; ++i)
        if (planets[i].c == 0) return i;
    return -1;
}

}  // namespace

PilotKeys landingPilot()
{
    PilotKeys keys;
    const int target = nextPlanet();
    if (target < 0) return keys;
    const TPl& goal = planets[target];
    const double altitude = altitudeAbove(goal);
    const Vec outward = outwardFrom(goal);

    // Wanted velocity: straight at the goal, as fast as still lets it stop
    // at the surface.
    const double approach = std::min(cruiseSpeed, std::sqrt(2 * braking * 5 * std::max(altitude - 8.0, 0.0)) + touchdownSpeed);
    Vec wanted = -approach * outward;

    // Around any other planet: away from its surface when close, keeping
    // the sideways part that carries the lander past it.
    for (int i = 0; i < planetCount; ++i) {
        if (i == target) continue;
        const TPl& p = planets[i];
        const double h = altitudeAbove(p);
        const double clearance = 160.0;
        if (h >= clearance) continue;
        const Vec n = outwardFrom(p);
        const double needed = 0.35 * (1.0 - h / clearance) + 0.05;
        const double along = dot(wanted, n);
        if (along < needed) wanted = wanted + (needed - along) * n;
        Vec side = wanted - dot(wanted, n) * n;
        if (length(side) < 0.15) {
            Vec t = perpendicular(n);
            if (dot(t, centreOf(goal) - position()) < 0) t = -1.0 * t;
            wanted = wanted + 0.3 * t;
        }
    }

    // The acceleration that gets there within about 150 sub-steps, the pull
    // included.
    const Vec acceleration = (1.0 / 150) * (wanted - velocity()) - gravity();
    const bool final = altitude < 40.0;
    // Close to the goal the nose goes along the normal, whatever else.
    const double heading = final ? angleOf(outward) : angleOf(acceleration);
    const double error = turnBetween(ship.a, heading);
    steer(keys, error);

    const double alongNose = dot(acceleration, {platform::cosDeg(ship.a), platform::sinDeg(ship.a)});
    if (std::abs(error) < 30.0 && alongNose > 0.3 * thrust) keys.up = true;
    if (final && dot(velocity(), outward) > -touchdownSpeed) keys.up = false;  // let it settle
    return keys;
}

PilotKeys crashingPilot(CrashingPilot& pilot)
{
    // Not before the touchdown on the first planet: with the engine on from
    // the start the lander would lift off without ever landing there.
    if (nextPlanet() == 0) return {};
    // Measured above whichever planet is closest.
    double altitude = 1e9;
    for (const TPl& p : planets) altitude = std::min(altitude, altitudeAbove(p));
    if (altitude < 20.0 && length(velocity()) < 0.05) pilot.climbing = true;
    if (length(velocity()) > 0.55) pilot.climbing = false;  // well inside the pull's range
    PilotKeys keys;
    keys.up = pilot.climbing;
    return keys;
}

void holdKeys(PilotKeys keys)
{
    const struct {
        bool held;
        int code;
    } all[] = {{keys.left, platform::keyLeft}, {keys.up, platform::keyUp}, {keys.right, platform::keyRight}};
    for (const auto& k : all) {
        if (k.held) platform::headless::keyPress(k.code);
        else platform::headless::keyRelease(k.code);
    }
}
