// The lander's physics sub-step on small hand-made cases.
#include <gtest/gtest.h>

#include <cmath>

#include "flight/ship.h"
#include "platform.h"
#include "platform/maths.h"
#include "presentation/render.h"
#include "world/draw_state.h"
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

TEST_F(ShipStep, ContactIsJudgedByTiltAndDampedSpeed)
{
    // Straight above planet 3 (w 10, radius 256) the outward normal points
    // up, heading 270; a tilt turns the nose clockwise from there. The
    // velocity is sideways, so gravity adds nothing to the speed.
    enum Outcome { neither, crash, landing };
    struct Case {
        const char* what;
        float tilt;
        double speed;
        Outcome outcome;
    };
    const Case cases[] = {
        {"60 degrees, slow", 60.0f, 0.1, neither},
        {"70 degrees, crawling", 70.0f, 0.01, crash},
        {"upright at 0.41", 0.0f, 0.41, crash},
        {"upright at 0.404", 0.0f, 0.404, landing},
        {"2 degrees, slow", 2.0f, 0.1, landing},
        {"3 degrees, slow", 3.0f, 0.1, neither},
    };
    registerPlanetDiscs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadPlanets();
        ship = TSh{};
        lives = 2;
        landedCount = 0;
        respawnX = 123.0f;
        placeOnTop(3, 270.0f + c.tilt);
        ship.Sx = c.speed;
        ship.Rz = 0.05;
        const TSh before = ship;
        shipStep(0, 0, 0);
        const float movedX = static_cast<float>(before.x + c.speed / 5);
        if (c.outcome == crash) {
            EXPECT_EQ(lives, 1);
            EXPECT_EQ(ship.x, respawnX);
            EXPECT_EQ(ship.y, respawnY);
            EXPECT_EQ(ship.a, respawnA);
            EXPECT_EQ(ship.Sx, 0.0);
            EXPECT_EQ(ship.Sy, 0.0);
            EXPECT_EQ(ship.Rz, 0.0);
            EXPECT_NEAR(ship.S, c.speed, 1e-3) << "the speed measured before the contact";
            EXPECT_EQ(landedCount, 0);
            continue;
        }
        EXPECT_EQ(lives, 2);
        EXPECT_EQ(ship.x, movedX) << "pushed straight up only";
        EXPECT_LT(ship.y, before.y);
        EXPECT_FALSE(landerTouches(ship.x, ship.y, ship.a));
        EXPECT_TRUE(landerTouches(ship.x, static_cast<float>(ship.y + 0.2), ship.a)) << "no further than needed";
        EXPECT_EQ(ship.Sx, static_cast<double>(0.99f) * c.speed);
        EXPECT_EQ(ship.Rz, static_cast<double>(0.9f) * 0.05);
        EXPECT_EQ(ship.a, static_cast<float>(before.a + 0.05 / 5));
        EXPECT_EQ(landedCount, c.outcome == landing ? 1 : 0);
        EXPECT_EQ(planets[3].c, c.outcome == landing ? 1 : 0);
        if (c.outcome == landing) {
            EXPECT_EQ(respawnX, ship.x);
            EXPECT_EQ(respawnY, ship.y);
            EXPECT_EQ(respawnA, ship.a);
        } else {
            EXPECT_EQ(respawnX, 123.0f);
        }
    }
}

TEST_F(ShipStep, OnlyTheFirstTouchdownOnAPlanetCounts)
{
    registerPlanetDiscs();
    placeOnTop(3, 270.0f);
    shipStep(0, 0, 0);
    ASSERT_EQ(landedCount, 1);
    ASSERT_EQ(planets[3].c, 1);
    const float x = respawnX, y = respawnY, a = respawnA;
    EXPECT_EQ(x, ship.x);
    EXPECT_EQ(y, ship.y);
    EXPECT_EQ(a, 270.0f);

    // Resting there: gravity keeps pulling it back into contact, and it
    // turns a little, but nothing more is counted or moved.
    int contacts = 0;
    for (int k = 0; k < 2000; ++k) {
        const double Sy = ship.Sy;
        shipStep(k < 5 ? 1 : 0, 0, 0);
        if (ship.Sy < Sy) ++contacts;
    }
    EXPECT_GT(contacts, 2);
    EXPECT_NE(ship.a, 270.0f);
    EXPECT_EQ(landedCount, 1);
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(respawnX, x);
    EXPECT_EQ(respawnY, y);
    EXPECT_EQ(respawnA, a);
}

TEST_F(ShipStep, CrashesPastTheLastLifeLeaveTheLanderMoving)
{
    registerPlanetDiscs();
    lives = 0;
    placeOnTop(3, 270.0f + 70.0f);
    ship.Sy = 0.3;  // toward the planet
    shipStep(0, 0, 0);
    ASSERT_EQ(lives, -1);
    EXPECT_NE(ship.x, respawnX);
    EXPECT_NEAR(ship.y, firstContactY(3, ship.a) - 1, 1.0) << "where it was pushed to";
    EXPECT_GT(ship.Sy, 0.29);
    EXPECT_EQ(respawnX, 123.0f);

    // Still falling in: the next contact of the same frame is another crash.
    for (int k = 1; k < 17 && lives == -1; ++k) shipStep(0, 0, 0);
    EXPECT_EQ(lives, -2);
}

TEST_F(ShipStep, TheStartPoseLandsOnPlanet0InTheFirstSubStep)
{
    registerPlanetDiscs();
    ship.x = 0.0f;
    ship.y = 606.0f;
    ship.a = 270.0f;
    ASSERT_TRUE(landerTouches(ship.x, ship.y, ship.a));
    shipStep(0, 0, 0);
    EXPECT_EQ(landedCount, 1);
    EXPECT_EQ(planets[0].c, 1);
    EXPECT_EQ(lives, 2);
    // Pushed straight up (cos -90 degrees is not quite 0 in double).
    EXPECT_NEAR(respawnX, 0.0f, 1e-12);
    EXPECT_LT(respawnY, 606.0f);
    EXPECT_GT(respawnY, 600.0f);
    EXPECT_EQ(respawnA, 270.0f);
    EXPECT_FALSE(landerTouches(ship.x, ship.y, ship.a));

    // With the engine already on, the first sub-step lifts the lander off
    // its row before the test: no contact, no landing, no checkpoint.
    loadPlanets();
    landedCount = 0;
    respawnY = -456.0f;
    ship = TSh{};
    ship.x = 0.0f;
    ship.y = 606.0f;
    ship.a = 270.0f;
    shipStep(1, 1, 1);
    EXPECT_EQ(landedCount, 0);
    EXPECT_EQ(planets[0].c, 0);
    EXPECT_EQ(respawnY, -456.0f);
    EXPECT_LT(ship.y, 606.0f);
}

TEST_F(ShipStep, TheHeadingIsNeverWrappedAndTheCollisionTurnIsItsTruncation)
{
    struct Case {
        int rightJet, leftJet;
        float beyond;  // the heading passes this
    };
    for (const Case& c : {Case{1, 0, 3 * 360.0f}, Case{0, 1, -3 * 360.0f}}) {
        ship = TSh{};
        ship.x = farX;
        ship.y = farY;
        bool sawZeroFromNegative = false;
        for (int k = 0; k < 6500; ++k) {
            shipStep(c.rightJet, 0, c.leftJet);
            ASSERT_EQ(platform::drawState().rotation, static_cast<int>(ship.a));
            if (ship.a < 0.0f && ship.a > -1.0f) sawZeroFromNegative = platform::drawState().rotation == 0.0;
        }
        if (c.beyond > 0) EXPECT_GT(ship.a, c.beyond);
        else {
            EXPECT_LT(ship.a, c.beyond);
            EXPECT_TRUE(sawZeroFromNegative);
        }
        EXPECT_EQ(platform::drawState().scaleX, 0.125);
    }
}

TEST_F(ShipStep, ContactAtColumnZeroFromJustLeftOfItAndWithoutAnAttractor)
{
    // Far above the band no planet attracts; the push-out then follows the
    // direction from planet 9's centre, and nothing can be counted as landed.
    const float y = -5000.0f;
    const float fromPlanet9 = static_cast<float>(
        platform::atanDeg((y - planets[9].y) / static_cast<double>(-0.5f - planets[9].x)) + 180.0);
    const float heading = fromPlanet9;  // upright against that normal

    // A one-pixel obstacle just touching the lander's right edge at column 0
    // and missing it at column -1.
    platform::setAutoMidHandle(false);
    const platform::Image dot = platform::createImage(1, 1, 1);
    platform::writePixel(platform::lockImage(dot, 0), 0, 0, 0xFFFFFFFF);
    platform::unlockImage(dot, 0);
    auto dotTouches = [&](int dotX, int landerX) {
        platform::resetCollisions();
        setDrawState(1.0f, 255, 255, 255, 1.0f, 0);
        platform::collideImage(dot, dotX, static_cast<int>(y), 0, 0, 1);
        return landerTouches(static_cast<float>(landerX), y, heading);
    };
    int edge = 40;
    while (edge > -40 && !dotTouches(edge, 0)) --edge;
    ASSERT_GT(edge, -40);
    ASSERT_FALSE(dotTouches(edge, -1));
    ASSERT_TRUE(dotTouches(edge, 0));

    ship.x = -0.5f;
    ship.y = y;
    ship.a = heading;
    shipStep(0, 0, 0);
    EXPECT_LT(ship.x, -1.0f) << "tested at column 0, so pushed out to column -1";
    EXPECT_FALSE(landerTouches(ship.x, ship.y, ship.a));
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(landedCount, 0);
    for (const TPl& p : planets) EXPECT_EQ(p.c, 0);
    EXPECT_EQ(respawnX, 123.0f);
}
