#include "flight/pilot.h"

#include "game/game.h"

void flightBlock(Game& game)
{
    game.mainJet = game.leftJet = game.rightJet = 0;
}

void navigate(Game&) {}
