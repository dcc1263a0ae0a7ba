#include "sound/music.h"

#include <cstdio>

#include "platform.h"

void playMusic()
{
    platform::Sound music;
    std::string why;
    // Without its music the game is still whole: it says so once and plays on.
    if (!platform::loadOggSound("Tamsirel - Traveling.ogg", true, music, why))
        std::fprintf(stderr, "quorvalindrex: no music: \"Tamsirel - Traveling.ogg\" %s\n", why.c_str());
    platform::playSound(music);
}
