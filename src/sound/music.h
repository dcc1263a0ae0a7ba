// The game's one piece of music, looping from start-up to exit.
#pragma once

// Starts decoding the music beside the rest of start-up (on the second
// core, or in the browser between the first frames). Optional: playMusic
// starts it when nothing was started.
void startLoadingMusic();

// Plays the music in an endless loop once it is decoded: natively before
// the window opens, as start-up waits for it; in the browser as soon as
// the decoding, which never holds up a frame, is done. Nothing touches the
// music afterwards.
void playMusic();
