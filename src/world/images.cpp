#include "world/images.h"

platform::Image imgShip;

Images createImages()
{
    Images images;
    platform::setAutoMidHandle(true);
    images.ship = platform::createImage(256, 256, 1);
    images.flame = platform::createImage(256, 128, 3);
    images.arrow = platform::createImage(64, 64, 1);
    images.planet = platform::createImage(1024, 1024, 1);
    platform::setAutoMidHandle(false);
    images.stars = platform::createImage(800, 600, 1);
    imgShip = images.ship;
    return images;
}
