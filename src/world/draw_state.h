// The one way the game sets the drawing state: the physics step before its
// collision test, the world, the HUD and the menus all go through it.
#pragma once

// Alpha, colour, scale on both axes and rotation in whole degrees, in this
// order; the state stays until the next change.
void setDrawState(float alpha, int red, int green, int blue, float scale, int rotation);
