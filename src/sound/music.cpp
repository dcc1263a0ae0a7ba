#include "sound/music.h"

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "platform.h"

namespace {

const char* const musicFile = "Tamsirel - Traveling.ogg";

struct Loading {
    std::shared_ptr<platform::OggDecoding> decoding;
    platform::Sound music;
    std::string why;  // empty while the music loads or when it loaded
};

// The decoding under way between startLoadingMusic and its end; it shares
// nothing with the rest of start-up.
Loading loading;
platform::Work work;
bool pending = false;

}  // namespace

void startLoadingMusic()
{
    if (pending) return;
    pending = true;
    loading = Loading{};
    loading.decoding = platform::beginOggDecoding(musicFile, true);
    work = platform::startWork(
        [] { return platform::continueOggDecoding(*loading.decoding, loading.music, loading.why); });
}

void playMusic()
{
    startLoadingMusic();
    platform::whenDone(work, [] {
        pending = false;
        loading.decoding.reset();
        // Without its music the game is still whole: it says so once and
        // plays on.
        if (loading.music.samples.empty()) {
            if (loading.why.empty()) loading.why = "cannot be loaded";
            std::fprintf(stderr, "quorvalindrex: no music: \"%s\" %s\n", musicFile, loading.why.c_str());
        }
        // Moved, not copied: the device plays these very samples.
        platform::playSound(std::move(loading.music));
        loading.music = platform::Sound{};
    });
}
