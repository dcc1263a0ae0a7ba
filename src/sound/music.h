// The game's one piece of music, looping from start-up to exit.
#pragma once

void playMusic();
