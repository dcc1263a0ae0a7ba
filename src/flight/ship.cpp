#include "flight/ship.h"

#include "maths.h"
#include "platform.h"
#include "world/draw_state.h"
#include "world/images.h"
#include "world/planets.h"

TSh ship;
int lives = 0;
int landedCount = 0;
float respawnX = 0, respawnY = 0, respawnA = 0;

namespace {

// Physics constants. The single-precision ones are written as floats so
// that they widen to exactly the value the game has always used
// (0.99f is 0.9900000095367432, not 0.99).
constexpr float discRadiusPerScale = 512.0f;
constexpr float landerHalfSize = 16.0f;
constexpr int gravityRangePerClass = 80;
constexpr float gravityDivisor = 4800000.0f;
constexpr float turnDivisor = 500.0f;
constexpr double turnLimit = 1.0;
constexpr double thrustDivisor = 1500.0;
constexpr double speedLimit = 1.0;
constexpr double movementDivisor = 5.0;
constexpr float collisionScale = 0.125f;
constexpr float pushOutStep = 0.2f;
constexpr float contactDamping = 0.99f;
constexpr float turnDamping = 0.9f;
constexpr float crashUpright = 0.35f;
constexpr float crashSpeed = 0.4f;
constexpr float landingUpright = 0.999f;

constexpr uint32_t planetLayer = 1;

// Direction of (dx, dy) in degrees. A vertical offset has an infinite
// quotient; it is settled here so that a lander exactly above or below a
// centre is pushed straight out instead of along -0's sign. A lander on the
// very centre (both 0) has no direction at all: it goes up.
float directionOf(float dx, float dy)
{
    if (dx == 0.0f) return dy > 0.0f ? 90.0f : -90.0f;
    double angle = platform::atanDeg(static_cast<double>(dy) / static_cast<double>(dx));
    if (dx < 0.0f) angle += 180.0;
    return static_cast<float>(angle);
}

bool touchesPlanet()
{
    return platform::collideImage(imgShip, static_cast<int>(ship.x), static_cast<int>(ship.y), 0, planetLayer, 0);
}

}  // namespace

void shipStep(int rightJet, int mainJet, int leftJet)
{
    // 1. Gravity of the first planet, in catalogue order, whose range holds
    // the lander. Without one, dx, dy and dist stay those of planet 9.
    TPl* attractor = nullptr;
    float dx = 0, dy = 0, dist = 0;
    for (TPl& p : planets) {
        const int radius = static_cast<int>(static_cast<double>(discRadiusPerScale) * p.s);
        dx = static_cast<float>(static_cast<double>(ship.x) - p.x);
        dy = static_cast<float>(static_cast<double>(ship.y) - p.y);
        dist = static_cast<float>(platform::vectorLength(dx, dy));
        const int gravityGap = static_cast<int>(static_cast<double>(dist) - radius - landerHalfSize);
        const int range = gravityRangePerClass * p.w;
        if (gravityGap < range) {
            const double pull = (range - gravityGap) / static_cast<double>(gravityDivisor);
            ship.Sx = ship.Sx - pull * (static_cast<double>(dx) / dist);
            ship.Sy = ship.Sy - pull * (static_cast<double>(dy) / dist);
            attractor = &p;
            break;
        }
    }

    // 2. Turning: nothing slows the turn rate in free flight.
    ship.Rz = ship.Rz + (rightJet - leftJet) / static_cast<double>(turnDivisor);
    if (ship.Rz > turnLimit) ship.Rz = turnLimit;
    if (ship.Rz < -turnLimit) ship.Rz = -turnLimit;

    // 3. Thrust along the heading before this sub-step's movement.
    if (mainJet != 0) {
        ship.Sx = ship.Sx + platform::cosDeg(ship.a) / thrustDivisor;
        ship.Sy = ship.Sy + platform::sinDeg(ship.a) / thrustDivisor;
    }

    // 4. Speed limit.
    ship.S = platform::vectorLength(static_cast<float>(ship.Sx), static_cast<float>(ship.Sy));
    if (ship.S > speedLimit) {
        ship.Sx = ship.Sx / ship.S;
        ship.Sy = ship.Sy / ship.S;
        ship.S = speedLimit;
    }

    // 5. Movement.
    ship.x = static_cast<float>(ship.x + ship.Sx / movementDivisor);
    ship.y = static_cast<float>(ship.y + ship.Sy / movementDivisor);
    ship.a = static_cast<float>(ship.a + ship.Rz / movementDivisor);

    // 7. Push-out along the normal of step 6, which depends only on dx and dy
    // of step 1 and so is worked out only once a contact needs it.
    setDrawState(1.0f, 0, 0, 0, collisionScale, static_cast<int>(ship.a));
    if (!touchesPlanet()) return;  // 8. free flight
    const float normalAngle = directionOf(dx, dy);
    const double pushX = pushOutStep * platform::cosDeg(normalAngle);
    const double pushY = pushOutStep * platform::sinDeg(normalAngle);
    do {
        ship.x = static_cast<float>(ship.x + pushX);
        ship.y = static_cast<float>(ship.y + pushY);
    } while (touchesPlanet());

    // 9. Damping: the velocity is neither reflected nor cleared, so a resting
    // lander keeps being pulled in and pushed out.
    ship.Sx = contactDamping * ship.Sx;
    ship.Sy = contactDamping * ship.Sy;
    ship.Rz = turnDamping * ship.Rz;

    // 10. Upright: the cosine between the heading and the outward normal.
    const float ux = static_cast<float>(static_cast<double>(dx) / dist);
    const float uy = static_cast<float>(static_cast<double>(dy) / dist);
    const double upright = platform::cosDeg(ship.a) * ux + platform::sinDeg(ship.a) * uy;

    // 11. Crash: a life, and back to the checkpoint at rest while lives last.
    if (upright < crashUpright || platform::vectorLength(static_cast<float>(ship.Sx), static_cast<float>(ship.Sy)) > crashSpeed) {
        lives = lives - 1;
        if (lives >= 0) {
            ship.x = respawnX;
            ship.y = respawnY;
            ship.a = respawnA;
            ship.Sx = ship.Sy = ship.Rz = 0;
        }
        return;
    }

    // 12. Landing on a planet not yet visited. A contact outside every
    // planet's range has no planet to mark, so it counts nothing.
    if (upright > landingUpright && attractor != nullptr && attractor->c == 0) {
        attractor->c = 1;
        respawnX = ship.x;
        respawnY = ship.y;
        respawnA = ship.a;
        landedCount = landedCount + 1;
    }
}
