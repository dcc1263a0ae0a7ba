// The game's one piece of music, looping from start-up to exit.
#pragma once

// Starts decoding the music on the second core, so that it overlaps the
// image computation. Optional: playMusic decodes by itself when nothing
// was started.
void startLoadingMusic();

// Plays the music, once decoded, in an endless loop. Runs before the
// window opens; nothing touches the music afterwards.
void playMusic();
