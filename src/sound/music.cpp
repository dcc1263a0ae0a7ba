#include "sound/music.h"

void playMusic() {}
