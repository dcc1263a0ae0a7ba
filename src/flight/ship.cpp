#include "flight/ship.h"

TSh ship;
int lives = 0;
int landedCount = 0;
float respawnX = 0, respawnY = 0, respawnA = 0;

void shipStep(int, int, int) {}
