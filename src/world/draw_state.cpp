/*
 * Sets all four platform drawing settings together, so none lingers from an earlier draw.
 */
#include "world/draw_state.h"

#include "platform.h"

void setDrawState(float alpha, int red, int green, int blue, float scale, int rotation)
{
    platform::setAlpha(alpha);
    platform::setColor(red, green, blue);
    platform::setScale(scale, scale);
    platform::setRotation(rotation);
}
