// Audio output on SDL's audio device.
//
// The device is opened on the first sound played. Each sound is converted
// once, whole, to the device's own rate and format, so the audio thread
// never converts or decodes: it only copies, and mixes when more than one
// sound plays.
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

#include "audio_voice.h"
#include "sdl_state.h"

namespace platform {

namespace detail {

void copyVoice(Voice& voice, uint8_t* out, size_t length, uint8_t silence)
{
    const size_t size = voice.data.size();
    while (length > 0) {
        if (!voice.playing || size == 0) {
            std::memset(out, silence, length);
            voice.playing = false;
            return;
        }
        const size_t piece = std::min(length, size - voice.position);
        std::memcpy(out, voice.data.data() + voice.position, piece);
        out += piece;
        length -= piece;
        voice.position += piece;
        if (voice.position == size) {
            voice.position = 0;
            voice.playing = voice.loop;
        }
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
    std::vector<uint8_t> mixing; // one voice's share of a callback, before it is mixed in
};

Audio& audio()
{
    static Audio instance;
    return instance;
}

// Bytes handed to the device since its first sound started.
std::atomic<uint64_t> soundBytes{0};
std::atomic<bool> soundStarted{false};

void SDLCALL fillDevice(void*, Uint8* stream, int length)
{
    Audio& a = audio();
    bool first = true;
    for (Voice& voice : a.voices) {
        if (!voice.playing) continue;
        if (first) {
            detail::copyVoice(voice, stream, static_cast<size_t>(length), a.have.silence);
            first = false;
            continue;
        }
        for (int done = 0; done < length;) {
            const int piece = std::min(length - done, static_cast<int>(a.mixing.size()));
            detail::copyVoice(voice, a.mixing.data(), static_cast<size_t>(piece), a.have.silence);
            SDL_MixAudioFormat(stream + done, a.mixing.data(), a.have.format, static_cast<Uint32>(piece),
                               SDL_MIX_MAXVOLUME);
            done += piece;
        }
    }
    if (first) std::memset(stream, a.have.silence, static_cast<size_t>(length));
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
            a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &a.have,
                                           SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE |
                                               SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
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
    a.mixing.assign(std::max<Uint32>(a.have.size, 4096), 0);
    a.unavailable = false;
    soundBytes = 0;
    soundStarted = false;
    return true;
}

// The sound at another rate, by four-point cubic (Hermite) interpolation.
// A looping sound is read round its loop, so the frames before its first
// one are its last ones and the seam is as smooth as the rest; it becomes a
// whole number of frames long, as near its own length as there are. A sound
// played once is read with its first and last frames held.
long long resampledLength(const Sound& sound, int toRate)
{
    const long long frames = static_cast<long long>(sound.samples.size()) / sound.channels;
    return std::max(1LL, std::llround(frames * static_cast<double>(toRate) / sound.rate));
}

// Writes resampledLength() frames to `out`.
void resample(const Sound& sound, int toRate, int16_t* out)
{
    const int channels = sound.channels;
    const long long frames = static_cast<long long>(sound.samples.size()) / channels;
    const long long length = resampledLength(sound, toRate);
    auto at = [&](long long frame, int channel) -> double {
        if (sound.loop) frame = ((frame % frames) + frames) % frames;
        else frame = std::clamp(frame, 0LL, frames - 1);
        return sound.samples[static_cast<size_t>(frame * channels + channel)];
    };
    // Output frame j sits at input frame j * step / span, stepped exactly in
    // integers so that no error builds up along a long piece.
    const long long step = sound.loop ? frames : frames - 1;
    const long long span = sound.loop ? length : std::max(1LL, length - 1);
    const int16_t* in = sound.samples.data();
    long long whole = 0, rest = 0;
    for (long long j = 0; j < length; ++j) {
        const double t = static_cast<double>(rest) / span;
        const bool inside = whole >= 1 && whole + 2 < frames;  // the neighbours need no wrapping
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
            out[j * channels + c] = static_cast<int16_t>(v < 0 ? v - 0.5 : v + 0.5);
        }
        for (rest += step; rest >= span; rest -= span) ++whole;
    }
}

// The whole sound in the device's format. The rate is changed here, once
// and quickly; SDL then changes only the sample format and channel count.
bool convertForDevice(const Sound& sound, const SDL_AudioSpec& have, std::vector<uint8_t>& out)
{
    // Fresh memory is costly to touch, so the samples are written only once
    // when the device takes them as they are.
    const bool direct = have.format == AUDIO_S16SYS && have.channels == sound.channels;
    std::vector<uint8_t> atRate;
    std::vector<uint8_t>& resampled = direct ? out : atRate;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(sound.samples.data());
    size_t size = sound.samples.size() * sizeof(int16_t);
    if (have.freq != sound.rate) {
        size = static_cast<size_t>(resampledLength(sound, have.freq) * sound.channels) * sizeof(int16_t);
        resampled.resize(size);
        resample(sound, have.freq, reinterpret_cast<int16_t*>(resampled.data()));
        bytes = resampled.data();
    }
    if (direct) {
        if (bytes != out.data()) out.assign(bytes, bytes + size);
        return true;
    }
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(sound.channels), have.freq,
                                                 have.format, have.channels, have.freq);
    if (stream == nullptr) return false;
    bool ok = SDL_AudioStreamPut(stream, bytes, static_cast<int>(size)) == 0 && SDL_AudioStreamFlush(stream) == 0;
    if (ok) {
        const int available = SDL_AudioStreamAvailable(stream);
        out.resize(static_cast<size_t>(available));
        ok = SDL_AudioStreamGet(stream, out.data(), available) == available;
    }
    SDL_FreeAudioStream(stream);
    return ok && !out.empty();
}

}  // namespace

void detail::startAudio(Driver driver)
{
    if (driver == Driver::window) followThePlayer();
}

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

void playSound(const Sound& sound)
{
    const bool usable = (sound.channels == 1 || sound.channels == 2) && sound.rate > 0 && !sound.samples.empty() &&
                        sound.samples.size() % static_cast<size_t>(sound.channels) == 0;
    if (!usable || !openDevice(sound)) return;
    Audio& a = audio();
    Voice voice;
    voice.loop = sound.loop;
    if (!convertForDevice(sound, a.have, voice.data)) {
        std::fprintf(stderr, "quorvalindrex: the sound cannot be converted for the audio output (%s)\n",
                     SDL_GetError());
        return;
    }
    SDL_LockAudioDevice(a.device);
    a.voices.push_back(std::move(voice));
    SDL_UnlockAudioDevice(a.device);
    SDL_PauseAudioDevice(a.device, 0);
}

}  // namespace platform
