// Audio output on SDL's audio device.
//
// The device is opened on the first sound played, asking for that sound's
// own rate and channels in 16 bits, and a sound's samples become its voice
// as they are: handing a 90-second piece over costs nothing, where
// converting it whole held the browser's page for seconds. Where the device
// runs at another rate (a browser's runs at its audio context's), the voice
// is read at the device's rate a callback at a time, on the audio thread
// (in the browser, in the audio's own callbacks between frames).
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "audio_voice.h"
#include "sdl_state.h"

namespace platform {

namespace detail {

Voice makeVoice(std::vector<int16_t> samples, int channels, int rate, bool loop, int deviceRate)
{
    Voice voice;
    voice.samples = std::move(samples);
    voice.channels = channels;
    voice.loop = loop;
    const long long frames = static_cast<long long>(voice.samples.size()) / channels;
    voice.length = frames;
    if (rate != deviceRate && frames > 0) {
        voice.length = std::max(1LL, std::llround(frames * static_cast<double>(deviceRate) / rate));
        voice.step = loop ? frames : frames - 1;
        voice.span = loop ? voice.length : std::max(1LL, voice.length - 1);
    }
    return voice;
}

void copyVoice(Voice& voice, int16_t* out, size_t frames)
{
    const int channels = voice.channels;
    const int16_t* in = voice.samples.data();
    const long long inFrames = static_cast<long long>(voice.samples.size()) / channels;
    auto at = [&](long long frame, int channel) -> double {
        if (voice.loop) frame = ((frame % inFrames) + inFrames) % inFrames;
        else frame = std::clamp(frame, 0LL, inFrames - 1);
        return in[frame * channels + channel];
    };
    while (frames > 0) {
        if (voice.position == voice.length) {
            voice.position = voice.whole = voice.rest = 0;
            voice.playing = voice.loop;
        }
        if (!voice.playing || voice.length == 0) {
            std::fill(out, out + frames * static_cast<size_t>(channels), int16_t{0});
            voice.playing = false;
            return;
        }
        const size_t piece = static_cast<size_t>(std::min<long long>(static_cast<long long>(frames),
                                                                     voice.length - voice.position));
        if (voice.step == voice.span) {
            std::copy_n(in + voice.position * channels, piece * static_cast<size_t>(channels), out);
            voice.position += static_cast<long long>(piece);
            voice.whole = voice.position;
        } else {
            for (size_t j = 0; j < piece; ++j) {
                const double t = static_cast<double>(voice.rest) / voice.span;
                const long long whole = voice.whole;
                const bool inside = whole >= 1 && whole + 2 < inFrames;  // the neighbours need no wrapping
                for (int c = 0; c < channels; ++c) {
                    double y0, y1, y2, y3;
                    if (inside) {
                        const int16_t* p = in + (whole - 1) * channels + c;
                        y0 = p[0], y1 = p[channels], y2 = p[2 * channels], y3 = p[3 * channels];
                    } else {
                        y0 = at(whole - 1, c), y1 = at(whole, c), y2 = at(whole + 1, c), y3 = at(whole + 2, c);
                    }
                    const double c1 = 0.5 * (y2 - y0);
                    const double c2 = y0 - 2.5 * y1 + 2.0 * y2 - 0.5 * y3;
                    const double c3 = 0.5 * (y3 - y0) + 1.5 * (y1 - y2);
                    const double v = std::clamp(((c3 * t + c2) * t + c1) * t + y1, -32768.0, 32767.0);
                    out[j * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                        static_cast<int16_t>(v < 0 ? v - 0.5 : v + 0.5);
                }
                for (voice.rest += voice.step; voice.rest >= voice.span; voice.rest -= voice.span) ++voice.whole;
            }
            voice.position += static_cast<long long>(piece);
        }
        out += piece * static_cast<size_t>(channels);
        frames -= piece;
    }
}

}  // namespace detail

namespace {

using detail::Voice;

struct Audio {
    bool subsystem = false;
    bool unavailable = false;  // opening failed once; stay silent until closed
    SDL_AudioDeviceID device = 0;
    SDL_AudioSpec have{};
    std::vector<Voice> voices;   // guarded by the device lock once playing
    std::vector<int16_t> mixing; // one voice's share of a callback, before it is mixed in
};

Audio& audio()
{
    static Audio instance;
    return instance;
}

// Bytes handed to the device since its first sound started.
std::atomic<uint64_t> soundBytes{0};
std::atomic<bool> soundStarted{false};

// The device takes 16-bit samples in its first sound's channels, always
// (SDL converts after this where the hardware wants otherwise), so a
// callback's bytes are whole frames.
void SDLCALL fillDevice(void*, Uint8* stream, int length)
{
    Audio& a = audio();
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const size_t channels = a.have.channels;
    const size_t frames = static_cast<size_t>(length) / sizeof(int16_t) / channels;
    bool first = true;
    for (Voice& voice : a.voices) {
        if (!voice.playing) continue;
        if (first) {
            detail::copyVoice(voice, out, frames);
            first = false;
            continue;
        }
        for (size_t done = 0; done < frames;) {
            const size_t piece = std::min(frames - done, a.mixing.size() / channels);
            detail::copyVoice(voice, a.mixing.data(), piece);
            SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out + done * channels),
                               reinterpret_cast<const Uint8*>(a.mixing.data()), AUDIO_S16SYS,
                               static_cast<Uint32>(piece * channels * sizeof(int16_t)), SDL_MIX_MAXVOLUME);
            done += piece;
        }
    }
    if (first) std::memset(stream, 0, static_cast<size_t>(length));
    if (!first) soundStarted = true;
    if (soundStarted) soundBytes += static_cast<uint64_t>(length);
}

void goSilent(const char* why)
{
    std::fprintf(stderr, "quorvalindrex: no audio output (%s); the game runs silently\n", why);
}

// Some audio libraries write their own diagnostics to stderr while SDL
// probes them (libasound prints a screenful when there is no sound card);
// they are held back while the device opens, and the game says in one line
// what came of it.
struct QuietStderr {
    int saved = -1;
    QuietStderr()
    {
        std::fflush(stderr);
#ifdef _WIN32
        const int nothing = open("NUL", O_WRONLY | O_NOINHERIT);
#else
        const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
        if (nothing < 0) return;
        saved = dup(STDERR_FILENO);
        if (saved >= 0) dup2(nothing, STDERR_FILENO);
        close(nothing);
    }
    ~QuietStderr()
    {
        if (saved < 0) return;
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

#ifdef __EMSCRIPTEN__
// The page's audio, which SDL plays through the browser's audio context.
// Browsers let a page start sound only in answer to the player: on phones
// only at the end of a touch, a click or a key, and some (WebKit) only for a
// context made or resumed in that very answer. So the first of these
// anywhere on the page (the touch controls too, whose touches never become
// clicks) makes the context, which SDL takes when the music is ready, and
// every one after starts it again where it waits. A hidden page plays
// nothing: the music pauses with the game's clock and goes on from there
// when the page is shown again.
EM_JS(void, followThePlayer, (), {
    Module['qvSoundEnded'] = false;
    if (typeof document != 'object' || Module['qvFollowsThePlayer']) return;
    Module['qvFollowsThePlayer'] = true;
    var quietly = function() {};
    var context = function() { return Module['SDL2'] && Module['SDL2']['audioContext']; };
    var answer = function() {
        if (document.visibilityState == 'hidden' || Module['qvSoundEnded']) return;
        var made = context();
        if (!made) {
            var Context = window['AudioContext'] || window['webkitAudioContext'];
            if (!Context) return;
            Module['SDL2'] = Module['SDL2'] || {};
            made = Module['SDL2']['audioContext'] = new Context();
        }
        if (made.state == 'suspended') made.resume().catch(quietly);
    };
    ['keydown', 'mousedown', 'pointerup', 'touchend', 'click'].forEach(function(type) {
        document.addEventListener(type, answer, true);
    });
    var pausedWhileHidden = false;
    document.addEventListener('visibilitychange', function() {
        var made = context();
        if (!made) return;
        if (document.visibilityState == 'hidden') {
            if (made.state != 'running') return;
            pausedWhileHidden = true;
            made.suspend().catch(quietly);
        } else if (pausedWhileHidden) {
            pausedWhileHidden = false;
            if (made.state == 'suspended') made.resume().catch(quietly);
        }
    });
});

// A browser's first audio context waits for the browser's audio system to
// start, in one call that holds the page still (a fifth of a second here,
// so a title frame or the player's first key froze for it). Asking for the
// devices starts that system without holding anything. It is asked once the
// first picture is up, so that the system's start takes nothing from the
// start-up the player waits for; the music, which makes the context unless
// the player's first key did, is ready a second or more after that picture.
// Pages that are not served securely have no mediaDevices.
EM_JS(void, startPageAudioSystem, (), {
    if (typeof navigator != 'object') return;
    var devices = navigator['mediaDevices'];
    if (!devices || !devices['enumerateDevices']) return;
    try {
        devices['enumerateDevices']().catch(function() {});
    } catch (e) {
    }
});

// At the end of the game the context goes too, made for music that never
// came or not, and the rest of the click that ended it makes no new one.
EM_JS(void, closePageAudio, (), {
    Module['qvSoundEnded'] = true;
    var made = Module['SDL2'] && Module['SDL2']['audioContext'];
    if (!made || made.state == 'closed') return;
    made.close().catch(function() {});
    Module['SDL2']['audioContext'] = undefined;
});
#else
void followThePlayer() {}
void closePageAudio() {}
void startPageAudioSystem() {}
#endif

bool openDevice(const Sound& sound)
{
    Audio& a = audio();
    if (a.device != 0) return true;
    if (a.unavailable) return false;
    a.unavailable = true;
    std::string why;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            why = SDL_GetError();
        } else {
            a.subsystem = true;
            SDL_AudioSpec want{};
            want.freq = sound.rate;
            want.format = AUDIO_S16SYS;
            want.channels = static_cast<Uint8>(sound.channels);
            want.samples = 4096;
            want.callback = fillDevice;
            // The rate is the device's own (a browser's is its audio
            // context's), since the voices read their sounds at any rate
            // a callback at a time. The format and channels SDL converts as
            // they go out where the hardware wants others: that is exact
            // a callback at a time, where SDL's own change of rate would
            // drop part of a frame at each callback's end.
            a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &a.have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
            if (a.device == 0) {
                why = SDL_GetError();
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                a.subsystem = false;
            }
        }
    }
    if (a.device == 0) {
        goSilent(why.c_str());
        return false;
    }
    a.mixing.assign(std::max<size_t>(a.have.size / sizeof(int16_t), 4096), 0);
    a.unavailable = false;
    soundBytes = 0;
    soundStarted = false;
    return true;
}

}  // namespace

void detail::startAudio(Driver driver)
{
    if (driver == Driver::window) followThePlayer();
}

void detail::afterFirstPicture() { startPageAudioSystem(); }

void detail::closeAudio()
{
    Audio& a = audio();
    if (a.device != 0) SDL_CloseAudioDevice(a.device);
    if (a.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    closePageAudio();
    a = Audio{};
    // What the next start plays is counted from nothing.
    soundBytes = 0;
    soundStarted = false;
}

uint64_t headless::soundBytesPlayed() { return soundBytes; }

headless::SoundOutput headless::soundOutput()
{
    const Audio& a = audio();
    if (a.device == 0) return {};
    return {a.have.freq, a.have.channels};
}

void playSound(Sound sound)
{
    const bool usable = (sound.channels == 1 || sound.channels == 2) && sound.rate > 0 && !sound.samples.empty() &&
                        sound.samples.size() % static_cast<size_t>(sound.channels) == 0;
    if (!usable || !openDevice(sound)) return;
    Audio& a = audio();
    // The device has its first sound's channels; the game has no other.
    if (sound.channels != a.have.channels) {
        std::fprintf(stderr, "quorvalindrex: a sound of %d channels is not played on the audio output opened for %d\n",
                     sound.channels, a.have.channels);
        return;
    }
    Voice voice = detail::makeVoice(std::move(sound.samples), sound.channels, sound.rate, sound.loop, a.have.freq);
    SDL_LockAudioDevice(a.device);
    a.voices.push_back(std::move(voice));
    SDL_UnlockAudioDevice(a.device);
    SDL_PauseAudioDevice(a.device, 0);
}

}  // namespace platform
