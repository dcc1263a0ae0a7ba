// The lander's physics sub-step on small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>

#include "flight/ship.h"
#include "platform.h"
#include "platform/maths.h"
#include "presentation/render.h"
#include "support.h"
#include "world/images.h"
#include "world/planets.h"

namespace {

// Far above the planet band: no planet's range reaches here.
constexpr float farX = 7200.0f, farY = -5000.0f;

class ShipStep : public ::testing::Test {
protected:
    void SetUp() override
    {
        enterScratchDirectory();
        startHeadlessGame(game);
        platform::resetCollisions();  // free flight unless a test registers the planets
        ship = TSh{};
        lives = 2;
        landedCount = 0;
        respawnX = 123.0f;
        respawnY = -456.0f;
        respawnA = 78.0f;
    }
    void TearDown() override { platform::stop(); }

    // Collision layer 1 as every frame has it.
    void registerPlanetDiscs()
    {
        platform::resetCollisions();
        setDrawState(1.0f, 255, 255, 255, 1.0f, 0);
        registerPlanets(game);
    }

    static bool landerTouches(float x, float y, float heading)
    {
        setDrawState(1.0f, 0, 0, 0, 0.125f, static_cast<int>(heading));
        return platform::collideImage(imgShip, static_cast<int>(x), static_cast<int>(y), 0, 1, 0);
    }

    // The first whole-unit height, coming down onto planet i straight above
    // its centre, at which the lander at this heading overlaps the disc.
    static float firstContactY(int i, float heading)
    {
        const TPl& p = planets[i];
        for (int y = p.y - 512 * 2; y < p.y; ++y)
            if (landerTouches(static_cast<float>(p.x), static_cast<float>(y), heading)) return static_cast<float>(y);
        ADD_FAILURE() << "no contact with planet " << i;
        return 0.0f;
    }

    // Puts the lander straight above planet i, one unit into its surface.
    void placeOnTop(int i, float heading)
    {
        ship.x = static_cast<float>(planets[i].x);
        ship.y = firstContactY(i, heading) + 1.0f;
        ship.a = heading;
    }

    Game game;
};

}  // namespace

TEST_F(ShipStep, OutOfEveryRangeVelocityAndTurnRateStayAsTheyAre)
{
    ship.x = farX;
    ship.y = farY;
    ship.Sx = 0.3;
    ship.Sy = -0.2;
    ship.Rz = 0.5;
    float x = ship.x, y = ship.y, a = ship.a;
    for (int k = 0; k < 1000; ++k) {
        shipStep(0, 0, 0);
        x = static_cast<float>(x + 0.3 / 5);
        y = static_cast<float>(y + -0.2 / 5);
        a = static_cast<float>(a + 0.5 / 5);
    }
    EXPECT_EQ(ship.Sx, 0.3);
    EXPECT_EQ(ship.Sy, -0.2);
    EXPECT_EQ(ship.Rz, 0.5);
    EXPECT_EQ(ship.S, platform::vectorLength(0.3f, -0.2f));
    EXPECT_EQ(ship.x, x);
    EXPECT_EQ(ship.y, y);
    EXPECT_EQ(ship.a, a);
}

TEST_F(ShipStep, PullStartsOneUnitInsideTheRangeAndGrowsInward)
{
    // Planet 7: w 3, so a range of 240 beyond the surface; radius trunc(128).
    const TPl& p = planets[7];
    ASSERT_EQ(p.w, 3);
    struct Case {
        int gravityGap;
        double pull;  // toward the centre, here straight down
    };
    const Case cases[] = {{240, 0.0}, {239, 1.0 / 4800000}, {100, 140.0 / 4800000}, {1, 239.0 / 4800000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gravityGap);
        ship = TSh{};
        ship.x = static_cast<float>(p.x);
        ship.y = static_cast<float>(p.y - (128 + 16 + c.gravityGap));
        shipStep(0, 0, 0);
        EXPECT_EQ(ship.Sx, 0.0);
        EXPECT_EQ(ship.Sy, c.pull);
    }
    // Off the axis the gap is truncated from a real distance: 300.5 - 128 - 16.
    ship = TSh{};
    ship.x = static_cast<float>(p.x + 180.3);
    ship.y = static_cast<float>(p.y - std::sqrt(300.5 * 300.5 - 180.3 * 180.3));
    const float dx = static_cast<float>(ship.x - p.x), dy = static_cast<float>(ship.y - p.y);
    const float dist = static_cast<float>(platform::vectorLength(dx, dy));
    ASSERT_EQ(static_cast<int>(dist - 128.0 - 16.0), 156);
    shipStep(0, 0, 0);
    EXPECT_EQ(ship.Sx, -(84.0 / 4800000) * (static_cast<double>(dx) / dist));
    EXPECT_EQ(ship.Sy, -(84.0 / 4800000) * (static_cast<double>(dy) / dist));
}

TEST_F(ShipStep, InTwoRangesOnlyTheLowerIndexPulls)
{
    // Planet 1 moved so that its range overlaps planet 0's: the lander at
    // (0, 300) lies 305 from planet 0's surface (range 800) and 382 from
    // planet 1's (range 400), between the two centres.
    planets[1].x = 0;
    planets[1].y = -200;
    ship.x = 0.0f;
    ship.y = 300.0f;
    shipStep(0, 0, 0);
    const double towardPlanet0 = (800.0 - 305) / 4800000;
    EXPECT_EQ(ship.Sy, towardPlanet0);

    // The same planets with their indices swapped: now planet 1's pull wins.
    std::swap(planets[0], planets[1]);
    ship = TSh{};
    ship.x = 0.0f;
    ship.y = 300.0f;
    shipStep(0, 0, 0);
    EXPECT_EQ(ship.Sy, -(400.0 - 382) / 4800000);
}

TEST_F(ShipStep, SteeringJetsMoveTheTurnRateBy0_002UpToExactlyOne)
{
    struct Case {
        const char* what;
        int rightJet, leftJet;
        double startRz, endRz;
    };
    const Case cases[] = {
        {"right", 1, 0, 0.0, 1.0},
        {"left", 0, 1, 0.0, -1.0},
        {"both cancel", 1, 1, 0.3, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ship = TSh{};
        ship.x = farX;
        ship.y = farY;
        ship.Rz = c.startRz;
        int clampedAt = -1;
        for (int k = 1; k <= 600; ++k) {
            const double before = ship.Rz;
            shipStep(c.rightJet, 0, c.leftJet);
            if (std::abs(ship.Rz) == 1.0) {
                if (clampedAt < 0) clampedAt = k;
            } else {
                ASSERT_EQ(ship.Rz, before + (c.rightJet - c.leftJet) / 500.0) << "sub-step " << k;
            }
        }
        EXPECT_EQ(ship.Rz, c.endRz);
        if (c.endRz != c.startRz) {
            EXPECT_GE(clampedAt, 499);
            EXPECT_LE(clampedAt, 501);
        }
        // Held at the limit, the heading moves by Rz / 5 per sub-step.
        const float a = ship.a;
        shipStep(c.rightJet, 0, c.leftJet);
        EXPECT_EQ(ship.a, static_cast<float>(a + c.endRz / 5));
    }
}

TEST_F(ShipStep, MainEngineFromRestReachesTheSpeedLimit)
{
    ship.x = farX;
    ship.y = farY;
    ship.a = 0.0f;
    double Sx = 0.0;
    int limitedAt = -1;
    for (int k = 1; k <= 1600; ++k) {
        shipStep(1, 1, 1);  // Up alone: both steering jets cancel
        Sx = Sx + 1.0 / 1500;
        if (limitedAt < 0 && ship.S == 1.0) limitedAt = k;
        if (limitedAt < 0) {
            ASSERT_EQ(ship.Sx, Sx) << "sub-step " << k;
            ASSERT_EQ(ship.S, platform::vectorLength(static_cast<float>(Sx), 0.0f));
        }
    }
    EXPECT_GE(limitedAt, 1500);
    EXPECT_LE(limitedAt, 1501);
    // The speed is measured from single-precision components, so the scaled
    // velocity is 1 to within that rounding while S reads exactly 1.
    EXPECT_NEAR(ship.Sx, 1.0, 1e-7);
    EXPECT_EQ(ship.Sy, 0.0);
    EXPECT_EQ(ship.S, 1.0);
    EXPECT_EQ(ship.Rz, 0.0);
    EXPECT_EQ(ship.a, 0.0f);
}
