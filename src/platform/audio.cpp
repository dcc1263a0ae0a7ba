// Audio output on SDL's audio device.
//
// The device is opened on the first sound played. Each sound is converted
// once, whole, to the device's own rate and format, so the audio thread
// never converts or decodes: it only copies, and mixes when more than one
// sound plays.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
}

void goSilent(const char* why)
{
    std::fprintf(stderr, "quorvalindrex: no audio output (%s); the game runs silently\n", why);
}

bool openDevice(const Sound& sound)
{
    Audio& a = audio();
    if (a.device != 0) return true;
    if (a.unavailable) return false;
    a.unavailable = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        goSilent(SDL_GetError());
        return false;
    }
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
        goSilent(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        a.subsystem = false;
        return false;
    }
    a.mixing.assign(std::max<Uint32>(a.have.size, 4096), 0);
    a.unavailable = false;
    return true;
}

// Everything the stream has made so far, appended to `out`.
bool drain(SDL_AudioStream* stream, std::vector<uint8_t>& out)
{
    if (SDL_AudioStreamFlush(stream) != 0) return false;
    const int available = SDL_AudioStreamAvailable(stream);
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(available));
    return SDL_AudioStreamGet(stream, out.data() + start, available) == available;
}

bool put(SDL_AudioStream* stream, const int16_t* samples, size_t count)
{
    return count == 0 || SDL_AudioStreamPut(stream, samples, static_cast<int>(count * sizeof(int16_t))) == 0;
}

// The whole sound in the device's format.
bool convertForDevice(const Sound& sound, const SDL_AudioSpec& have, std::vector<uint8_t>& out)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound.samples.data());
    if (have.format == AUDIO_S16SYS && have.channels == sound.channels && have.freq == sound.rate) {
        out.assign(bytes, bytes + sound.samples.size() * sizeof(int16_t));
        return true;
    }
    SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(sound.channels), sound.rate,
                                                 have.format, have.channels, have.freq);
    if (stream == nullptr) return false;
    bool ok;
    const size_t frames = sound.samples.size() / static_cast<size_t>(sound.channels);
    if (have.freq == sound.rate || !sound.loop) {
        ok = put(stream, sound.samples.data(), sound.samples.size()) && drain(stream, out);
    } else {
        // A looping sound is resampled as one turn of an endless loop: with
        // its own end before it and its own start after it, the filter sees
        // the same neighbours across the seam as anywhere else.
        const size_t margin = 4096;
        std::vector<int16_t> before(margin * sound.channels), after(margin * sound.channels);
        for (size_t i = 0; i < margin; ++i)
            for (int c = 0; c < sound.channels; ++c) {
                const size_t head = i % frames;
                const size_t tail = frames - 1 - (margin - 1 - i) % frames;
                before[i * sound.channels + c] = sound.samples[tail * sound.channels + c];
                after[i * sound.channels + c] = sound.samples[head * sound.channels + c];
            }
        std::vector<uint8_t> all;
        ok = put(stream, before.data(), before.size()) && put(stream, sound.samples.data(), sound.samples.size()) &&
             put(stream, after.data(), after.size()) && drain(stream, all);
        const double ratio = static_cast<double>(have.freq) / sound.rate;
        const size_t frameBytes = static_cast<size_t>(SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels);
        const size_t skip = static_cast<size_t>(std::llround(margin * ratio));
        const size_t length = std::max<size_t>(1, static_cast<size_t>(std::llround(frames * ratio)));
        ok = ok && (skip + length) * frameBytes <= all.size();
        if (ok) out.assign(all.begin() + skip * frameBytes, all.begin() + (skip + length) * frameBytes);
    }
    SDL_FreeAudioStream(stream);
    return ok && !out.empty();
}

}  // namespace

void detail::closeAudio()
{
    Audio& a = audio();
    if (a.device != 0) SDL_CloseAudioDevice(a.device);
    if (a.subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    a = Audio{};
}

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
