#include "sound/music.h"

#include <cstdio>
#include <future>
#include <string>
#include <system_error>

#include "platform.h"

namespace {

const char* const musicFile = "Tamsirel - Traveling.ogg";

struct Loaded {
    platform::Sound music;
    std::string why;  // empty when the music loaded
};

Loaded load()
{
    Loaded loaded;
    if (!platform::loadOggSound(musicFile, true, loaded.music, loaded.why) && loaded.why.empty())
        loaded.why = "cannot be loaded";
    return loaded;
}

// The decoding under way between startLoadingMusic and playMusic; it shares
// nothing with the rest of start-up.
std::future<Loaded> pending;

}  // namespace

void startLoadingMusic()
{
    if (pending.valid()) return;
    try {
        pending = std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        // No second thread: playMusic decodes on this one.
    }
}

void playMusic()
{
    const Loaded loaded = pending.valid() ? pending.get() : load();
    // Without its music the game is still whole: it says so once and plays on.
    if (!loaded.why.empty()) std::fprintf(stderr, "quorvalindrex: no music: \"%s\" %s\n", musicFile, loaded.why.c_str());
    platform::playSound(loaded.music);
}
