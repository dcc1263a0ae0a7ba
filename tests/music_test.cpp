// The music: the Ogg Vorbis loader, the audio output's loop, the game's
// start-up with and without sound, and the piece the build ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "audio_voice.h"
#include "ogg_fixtures.h"
#include "os.h"
#include "platform.h"
#include "support.h"

namespace {

const char* const musicFile = "Tamsirel - Traveling.ogg";

// The root mean square of the difference between decoded samples and the
// signal that was encoded, relative to full scale.
double codingError(const platform::Sound& sound, int channel, const std::vector<float>& original)
{
    double sum = 0;
    const size_t frames = sound.samples.size() / sound.channels;
    for (size_t i = 0; i < frames; ++i) {
        const double d = sound.samples[i * sound.channels + channel] / 32768.0 - original[i];
        sum += d * d;
    }
    return std::sqrt(sum / frames);
}

// How much of a reference tone a channel carries: the projection of the
// channel on the tone, relative to the tone's own energy.
double share(const platform::Sound& sound, int channel, const std::vector<float>& tone)
{
    double dot = 0, energy = 0;
    const size_t frames = sound.samples.size() / sound.channels;
    for (size_t i = 0; i < frames; ++i) {
        dot += sound.samples[i * sound.channels + channel] / 32768.0 * tone[i];
        energy += double(tone[i]) * tone[i];
    }
    return dot / energy;
}

std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> asSamples(const std::vector<uint8_t>& bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// Routes the audio device into a file, written at the pace of real
// playback. (Not faster: SDL on Windows answers every environment lookup
// in one shared buffer, so the disk driver's delay setting would overwrite
// the file name it has just looked up.)
void useDiskAudio(const std::string& path)
{
    setEnvironment("SDL_AUDIODRIVER", "disk");
    setEnvironment("SDL_DISKAUDIOFILE", path);
}

// The file with one byte changed in the body of its page in the middle:
// that page fails its checksum and drops out of the stream.
Bytes withDamagedPage(Bytes file)
{
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (file[i] == 'O' && file[i + 1] == 'g' && file[i + 2] == 'g' && file[i + 3] == 'S') pages.push_back(i);
    const size_t page = pages[pages.size() / 2];
    const size_t segments = file[page + 26];
    file[page + 27 + segments + 10] ^= 0x40;
    return file;
}

// A first part that claims more samples than it holds, and a second piece
// chained after it, long enough to make up the claim.
Bytes chainedClaimingMore()
{
    const int frames = 22050;
    Bytes first = encodeOgg({sine(440, 44100, frames, 0.5)}, 44100, 7, 2 * frames);
    const Bytes second = encodeOgg({sine(700, 44100, 4 * frames, 0.5)}, 44100, 8);
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

long firstSound(const std::vector<int16_t>& played)
{
    const auto found = std::find_if(played.begin(), played.end(), [](int16_t v) { return v != 0; });
    return found == played.end() ? -1 : (found - played.begin()) & ~1L;
}

// The device plays silence while it waits for its first sound: where the
// sound starts in what was played, judged by its first `check` samples, with
// nothing but silence before it; -1 when it is not (yet) there.
long soundStart(const std::vector<int16_t>& played, const std::vector<int16_t>& sound, int channels, size_t check)
{
    const long first = firstSound(played);
    if (first < 0 || first + check > played.size()) return -1;
    // The sound may itself begin with silence.
    for (long at = first; at >= 0; at -= channels)
        if (std::equal(sound.begin(), sound.begin() + check, played.begin() + at)) return at;
    return -1;
}

// Waits until the device has been handed at least `bytes` of sound and
// one buffer more (written out only after it is handed over), then closes
// it: the output file is then whole, and readable even where a file being
// written cannot be opened by anyone else (on Windows).
bool playThenStop(uint64_t bytes)
{
    const uint64_t wanted = bytes + 32768;
    for (int i = 0; i < 5000 && platform::headless::soundBytesPlayed() < wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool played = platform::headless::soundBytesPlayed() >= wanted;
    platform::stop();
    return played;
}

std::vector<std::string> gameLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("quorvalindrex:", 0) == 0) lines.push_back(line);
    return lines;
}

}  // namespace

// ------------------------------------------------------------------ decoding

TEST(OggLoader, DecodesTheDeclaredLengthAndTheEncodedSignal)
{
    enterScratchDirectory();
    struct Case {
        int channels, rate;
    };
    for (const Case c : {Case{1, 44100}, Case{2, 44100}, Case{1, 48000}, Case{2, 48000}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channel(s) at " << c.rate << " Hz");
        const int frames = c.rate / 3 + 77;  // not a whole number of blocks
        std::vector<std::vector<float>> signal = {sine(440, c.rate, frames, 0.5)};
        if (c.channels == 2) signal.push_back(sine(660, c.rate, frames, 0.3));
        const Bytes file = encodeOgg(signal, c.rate);
        ASSERT_TRUE(writeBytes("piece.ogg", file));

        platform::Sound sound;
        std::string why;
        ASSERT_TRUE(platform::loadOggSound("piece.ogg", true, sound, why)) << why;
        EXPECT_EQ(sound.channels, c.channels);
        EXPECT_EQ(sound.rate, c.rate);
        EXPECT_TRUE(sound.loop);
        ASSERT_EQ(sound.samples.size(), size_t(frames) * c.channels);
        for (int ch = 0; ch < c.channels; ++ch) EXPECT_LT(codingError(sound, ch, signal[ch]), 0.01) << "channel " << ch;

        platform::Sound fromMemory;
        ASSERT_TRUE(platform::decodeOggSound(file.data(), file.size(), false, fromMemory, why)) << why;
        EXPECT_EQ(fromMemory.samples, sound.samples);
        EXPECT_FALSE(fromMemory.loop);
    }
}

TEST(OggLoader, RefusesBadFilesWithoutASound)
{
    enterScratchDirectory();
    const int frames = 22050;
    const std::vector<std::vector<float>> signal = {sine(440, 44100, frames, 0.5), sine(550, 44100, frames, 0.5)};
    const Bytes good = encodeOgg(signal, 44100);
    Bytes damaged = good;
    for (size_t i = damaged.size() * 6 / 10; i < damaged.size() * 6 / 10 + 64; ++i) damaged[i] ^= 0x5A;
    const Bytes text = [] {
        const std::string words = "Nothing here is music; this is a text file.\n";
        Bytes b;
        for (int i = 0; i < 200; ++i) b.insert(b.end(), words.begin(), words.end());
        return b;
    }();

    struct Case {
        const char* name;
        bool exists;
        Bytes bytes;
    };
    const Case cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"not Ogg Vorbis", true, text},
        {"cut inside the headers", true, Bytes(good.begin(), good.begin() + 300)},
        {"damaged in the middle", true, damaged},
        {"one page damaged in the middle", true, withDamagedPage(good)},
        {"chained, the first part claiming more samples than it holds", true, chainedClaimingMore()},
        {"declares more samples than it holds", true, encodeOgg(signal, 44100, 1, 2 * frames)},
        {"declares more than thirty minutes", true, encodeOgg(signal, 44100, 1, 44100LL * 1801)},
        {"declares an absurd length", true, encodeOgg(signal, 44100, 1, int64_t(1) << 62)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("piece.ogg");
        if (c.exists) {
            ASSERT_TRUE(writeBytes("piece.ogg", c.bytes));
        }
        platform::Sound sound{{1, 2, 3}, 2, 44100, true};
        std::string why;
        EXPECT_FALSE(platform::loadOggSound("piece.ogg", true, sound, why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(why.find('\n'), std::string::npos);
        EXPECT_TRUE(sound.samples.empty());
        EXPECT_EQ(sound.channels, 0);
    }
}

// A file cut short is still a file: what survives must be the start of the
// whole piece, or nothing at all.
TEST(OggLoader, TruncatedFileGivesAPrefixOrNothing)
{
    const int frames = 4 * 44100;  // long enough for every cut to fall after the headers
    std::vector<float> signal = sine(330, 44100, frames, 0.3);
    const std::vector<float> upper = sine(1234, 44100, frames, 0.2);
    for (int i = 0; i < frames; ++i) signal[i] += upper[i];
    const Bytes good = encodeOgg({signal}, 44100);
    platform::Sound whole;
    std::string why;
    ASSERT_TRUE(platform::decodeOggSound(good.data(), good.size(), true, whole, why)) << why;
    for (const double part : {0.6, 0.8, 0.95, 0.999}) {
        SCOPED_TRACE(part);
        const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() * part));
        platform::Sound sound;
        if (!platform::decodeOggSound(cut.data(), cut.size(), true, sound, why)) {
            EXPECT_TRUE(sound.samples.empty());
            continue;
        }
        ASSERT_EQ(sound.channels, 1);
        ASSERT_LE(sound.samples.size(), whole.samples.size());
        // The last packet before the cut ends the stream, so only its
        // overlap with the next one may differ from the whole decode.
        const size_t settled = sound.samples.size() > 2048 ? sound.samples.size() - 2048 : 0;
        EXPECT_TRUE(std::equal(sound.samples.begin(), sound.samples.begin() + settled, whole.samples.begin()));
    }
}

TEST(OggLoader, ChainedFileGivesOnlyItsFirstBitstream)
{
    const std::vector<float> first = sine(440, 48000, 14000, 0.5);
    const Bytes one = encodeOgg({first}, 48000, 7);
    const Bytes two = encodeOgg({sine(700, 44100, 30000, 0.5), sine(900, 44100, 30000, 0.5)}, 44100, 8);
    Bytes chained = one;
    chained.insert(chained.end(), two.begin(), two.end());

    platform::Sound alone, sound;
    std::string why;
    ASSERT_TRUE(platform::decodeOggSound(one.data(), one.size(), true, alone, why)) << why;
    ASSERT_TRUE(platform::decodeOggSound(chained.data(), chained.size(), true, sound, why)) << why;
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.rate, 48000);
    EXPECT_EQ(sound.samples.size(), first.size());
    EXPECT_EQ(sound.samples, alone.samples);
}

// Vorbis orders six channels front left, centre, front right, rear left,
// rear right, low-frequency: each side takes its front, its rear and the
// centre, and the low-frequency channel is left out.
TEST(OggLoader, MixesSixChannelsDownToTwo)
{
    const int rate = 44100, frames = 22050;
    const double tones[6] = {300, 450, 600, 750, 900, 80};
    std::vector<std::vector<float>> signal;
    for (double hertz : tones) signal.push_back(sine(hertz, rate, frames, 0.5));
    const Bytes file = encodeOgg(signal, rate);

    platform::Sound sound;
    std::string why;
    ASSERT_TRUE(platform::decodeOggSound(file.data(), file.size(), true, sound, why)) << why;
    ASSERT_EQ(sound.channels, 2);
    ASSERT_EQ(sound.samples.size(), size_t(frames) * 2);

    // The front at full weight, the centre and the rear 3 dB down, and each
    // side scaled so that all of them at full scale cannot clip.
    const double front = 1 / (1 + std::sqrt(2.0)), other = std::sqrt(0.5) / (1 + std::sqrt(2.0));
    const char* names[6] = {"front left", "centre", "front right", "rear left", "rear right", "low frequency"};
    const double left[6] = {front, other, 0, other, 0, 0};
    const double right[6] = {0, other, front, 0, other, 0};
    for (int c = 0; c < 6; ++c) {
        SCOPED_TRACE(names[c]);
        EXPECT_NEAR(share(sound, 0, signal[c]), left[c], 0.02);
        EXPECT_NEAR(share(sound, 1, signal[c]), right[c], 0.02);
    }
}

// ------------------------------------------------------------------ looping

TEST(AudioCopy, LoopingVoiceWrapsFromItsLastSampleToItsFirst)
{
    platform::detail::Voice voice = platform::detail::makeVoice({10, 11, 12, 13, 14, 15}, 1, 44100, true, 44100);
    voice.position = 4;
    std::vector<int16_t> out(15, -7);
    platform::detail::copyVoice(voice, out.data(), out.size());
    EXPECT_EQ(out, (std::vector<int16_t>{14, 15, 10, 11, 12, 13, 14, 15, 10, 11, 12, 13, 14, 15, 10}));
    EXPECT_EQ(voice.position, 1);
    EXPECT_TRUE(voice.playing);

    voice = platform::detail::makeVoice({10, 11, 12, 13, 20, 21, 22, 23, 30, 31}, 2, 44100, false, 44100);
    voice.position = 3;
    platform::detail::copyVoice(voice, out.data(), 3);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 6), (std::vector<int16_t>{22, 23, 30, 31, 0, 0}));
    EXPECT_FALSE(voice.playing);
}

// The device's callbacks take a voice in pieces of any size: read at
// another rate, the pieces join up to what one long read gives, over the
// loop's seam and past a sound's end.
TEST(AudioCopy, VoiceAtAnotherRateReadsTheSameInAnyPieces)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < 2 * 1103; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 20000 - 10000));
    for (const bool loop : {true, false}) {
        SCOPED_TRACE(loop ? "looping" : "played once");
        platform::detail::Voice whole = platform::detail::makeVoice(samples, 2, 44100, loop, 48000);
        platform::detail::Voice pieces = whole;
        std::vector<int16_t> once(2 * 3000), inPieces(2 * 3000);
        platform::detail::copyVoice(whole, once.data(), 3000);
        for (size_t done = 0, piece = 1; done < 3000; done += piece, piece = piece * 3 % 257 + 1) {
            piece = std::min(piece, 3000 - done);
            platform::detail::copyVoice(pieces, inPieces.data() + 2 * done, piece);
        }
        EXPECT_EQ(inPieces, once);
        EXPECT_EQ(pieces.playing, loop);
        // 1103 frames at 44.1 kHz are 1200.5 at 48 kHz: a loop's turn
        // takes a whole number of frames, and each turn is the same.
        if (loop) {
            EXPECT_EQ(whole.length, 1201);
            EXPECT_TRUE(std::equal(once.begin(), once.begin() + 2 * 1201, once.begin() + 2 * 1201));
        }
    }
}

// What the device really receives, through a driver that writes it to a
// file: the device runs at the sound's own rate and channels, and gets its
// very samples, the last one followed by the first.
TEST(AudioOutput, DeviceTakesTheSoundAsItIsAndLoopsIt)
{
    if (const std::string why = whyNoAudioThread(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = enterScratchDirectory();
    struct Case {
        const char* name;
        bool loop;
        int channels;
        int rate;
    };
    for (const Case c : {Case{"stereo at 44.1 kHz, looping", true, 2, 44100},
                         Case{"stereo at 44.1 kHz, played once", false, 2, 44100},
                         Case{"mono at 48 kHz, looping", true, 1, 48000},
                         Case{"stereo at 22.05 kHz, looping", true, 2, 22050}}) {
        SCOPED_TRACE(c.name);
        const std::string out = dir + "/" + std::to_string(c.rate) + "-" + std::to_string(c.channels) +
                                (c.loop ? "-loop.raw" : "-once.raw");
        useDiskAudio(out);
        ASSERT_TRUE(platform::start(platform::Driver::headless));
        platform::Sound sound;
        sound.channels = c.channels;
        sound.rate = c.rate;
        sound.loop = c.loop;
        const int frames = 1000;
        for (int i = 0; i < frames; ++i) {
            sound.samples.push_back(static_cast<int16_t>(i * 7 - 3000));
            if (c.channels == 2) sound.samples.push_back(static_cast<int16_t>(2000 - i * 5));
        }
        const std::vector<int16_t> samples = sound.samples;
        platform::playSound(sound);
        EXPECT_EQ(platform::headless::soundOutput().rate, c.rate);
        EXPECT_EQ(platform::headless::soundOutput().channels, c.channels);
        ASSERT_TRUE(playThenStop(3u * samples.size() * 2));

        const std::vector<int16_t> played = asSamples(readAll(out));
        const long at = soundStart(played, samples, c.channels, 200);
        ASSERT_GE(at, 0);
        for (size_t i = 0; i + at < played.size(); ++i) {
            const int16_t expected = c.loop || i < samples.size() ? samples[i % samples.size()] : 0;
            ASSERT_EQ(played[i + at], expected) << "sample " << i;
        }
    }
}

// The device has one channel count: a later sound with another is left out,
// saying so, rather than played at the wrong speed.
TEST(AudioOutput, SoundWithOtherChannelsThanTheDevicesIsLeftOut)
{
    if (const std::string why = whyNoAudioThread(); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = whyStderrIsNotCaptured(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = enterScratchDirectory();
    useDiskAudio(dir + "/out.raw");
    ASSERT_TRUE(platform::start(platform::Driver::headless));
    platform::playSound(platform::Sound{std::vector<int16_t>(2 * 4800, 0), 2, 48000, true});
    testing::internal::CaptureStderr();
    platform::playSound(platform::Sound{std::vector<int16_t>(4800, 1000), 1, 48000, true});
    const std::vector<std::string> lines = gameLines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(playThenStop(4 * 4800 * 2 * 2));
    const std::vector<int16_t> played = asSamples(readAll(dir + "/out.raw"));
    EXPECT_EQ(firstSound(played), -1) << "the mono sound was played on the stereo device";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("1 channels"), std::string::npos) << lines[0];
}

// A sound at another rate than the device's is read at the device's rate,
// round its loop at its seam: the frames there come out as close to the
// tone as any other frame (a seam that held its first or last frame
// instead of wrapping would stand out by tens of levels).
TEST(AudioOutput, LoopAtAnotherRateHasNoClickAtItsSeam)
{
    if (const std::string why = whyNoAudioThread(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = enterScratchDirectory();
    useDiskAudio(dir + "/out.raw");
    ASSERT_TRUE(platform::start(platform::Driver::headless));
    // The first sound fixes the device at 48 kHz and adds nothing.
    platform::playSound(platform::Sound{std::vector<int16_t>(4800, 0), 1, 48000, true});
    ASSERT_EQ(platform::headless::soundOutput().rate, 48000);
    // 100 whole cycles of 1 kHz in 4410 frames at 44.1 kHz: 4800 at 48 kHz.
    platform::Sound tone{{}, 1, 44100, true};
    for (float v : sine(1000, 44100, 4410, 0.5)) tone.samples.push_back(static_cast<int16_t>(std::lround(v * 32767)));
    platform::playSound(tone);
    ASSERT_TRUE(playThenStop(6 * 4800 * 2)) << "the tone never played";

    const std::vector<int16_t> played = asSamples(readAll(dir + "/out.raw"));
    const long first = std::find_if(played.begin(), played.end(), [](int16_t v) { return v != 0; }) - played.begin();
    ASSERT_LT(first, static_cast<long>(played.size())) << "the tone is not in what the device played";
    // The tone's first frame is 0: it starts a frame before the first sound.
    const long start = first - 1;
    const auto ideal = [](long frame) { return 0.5 * 32767 * std::sin(2 * 3.14159265358979 * 1000 * frame / 48000); };
    const long frames = static_cast<long>(played.size());
    ASSERT_GE(frames, start + 5 * 4800);
    double seam = 0, elsewhere = 0;
    for (long f = start + 4800; f < start + 5 * 4800; ++f) {
        const long inLoop = (f - start) % 4800;
        const double error = std::abs(played[f] - ideal(f - start));
        double& largest = inLoop < 8 || inLoop >= 4800 - 8 ? seam : elsewhere;
        largest = std::max(largest, error);
    }
    std::printf("largest error at the seam %.1f, elsewhere %.1f\n", seam, elsewhere);
    EXPECT_LT(elsewhere, 8) << "not the tone";
    EXPECT_LE(seam, elsewhere + 2) << "a click at the seam";
}

// ------------------------------------------------------------------ the game

TEST(MusicAtStartUp, PlaysBeforeTheWindowOpens)
{
    if (const std::string why = whyNoAudioThread(); !why.empty()) GTEST_SKIP() << why;
    const std::string dir = enterScratchDirectory();
    const std::vector<std::vector<float>> signal = {sine(440, 44100, 30000, 0.5), sine(550, 44100, 30000, 0.5)};
    ASSERT_TRUE(writeBytes(musicFile, encodeOgg(signal, 44100)));
    platform::Sound music;
    std::string why;
    ASSERT_TRUE(platform::loadOggSound(musicFile, true, music, why)) << why;

    useDiskAudio(dir + "/out.raw");
    ASSERT_TRUE(platform::start(platform::Driver::headless));
    Game game;
    startUp(game);
    auto start = [&](const std::vector<int16_t>& played) { return soundStart(played, music.samples, 2, 2000); };
    for (int i = 0; i < 5000 && platform::headless::soundBytesPlayed() < 2000 * 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(platform::headless::soundBytesPlayed(), 2000u * 2) << "the music had not started when the window opened";
    ASSERT_TRUE(platform::openWindow(800, 600));
    for (int i = 0; i < 30; ++i) ASSERT_EQ(runFrame(game), FrameOutcome::keepRunning);
    ASSERT_TRUE(playThenStop((2 * music.samples.size() + 2) * 2));

    const std::vector<int16_t> played = asSamples(readAll(dir + "/out.raw"));
    const long at = start(played);
    ASSERT_GE(at, 0);
    ASSERT_GE(played.size(), at + 2 * music.samples.size() + 2);
    for (size_t i = 0; i < 2 * music.samples.size() + 2; ++i)
        ASSERT_EQ(played[i + at], music.samples[i % music.samples.size()]) << "sample " << i;
}

TEST(MusicAtStartUp, GameRunsWithOrWithoutSoundAndSaysAtMostOneLine)
{
    if (const std::string why = whyStderrIsNotCaptured(); !why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        const char* driver;  // nullptr: the test default, the dummy driver
        bool musicPresent;
        const char* says;    // nullptr: nothing
        bool maybe = false;  // the machine decides whether there is a device to open
    };
    const Case cases[] = {
        {"dummy device", nullptr, true, nullptr},
        {"no audio device", "nosuchdevice", true, "no audio output"},
        {"music missing", nullptr, false, "no music"},
        {"music missing, no audio device", "nosuchdevice", false, "no music"},
        {"music not Ogg Vorbis", nullptr, true, "no music"},
        {"music with a damaged page", nullptr, true, "no music"},
        {"music chained, its first part claiming more", nullptr, true, "no music"},
        // With no sound card (as on CI) libasound has much to say; the game
        // still says one line at most.
        {"ALSA, with or without a sound card", "alsa", true, "no audio output", true},
    };
    // Not what the environment says: a test before this one in the same
    // program may have left the disk driver there.
    const std::string testDriver = "dummy";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterScratchDirectory();
        if (c.musicPresent) {
            const std::string name = c.name;
            const Bytes piece = encodeOgg({sine(440, 44100, 20000, 0.5)}, 44100);
            const Bytes bytes = name == "music not Ogg Vorbis"          ? Bytes(5000, 'x')
                                : name == "music with a damaged page"   ? withDamagedPage(piece)
                                : name.find("chained") != name.npos     ? chainedClaimingMore()
                                                                        : piece;
            ASSERT_TRUE(writeBytes(musicFile, bytes));
        }
        setEnvironment("SDL_AUDIODRIVER", c.driver ? c.driver : testDriver);
        testing::internal::CaptureStderr();
        Game game;
        startHeadlessGame(game);
        for (int i = 0; i < 60; ++i) ASSERT_EQ(runFrame(game), FrameOutcome::keepRunning);
        // A refused piece is silence, never a short loop or another piece.
        if (c.says != nullptr) {
            EXPECT_EQ(platform::headless::soundBytesPlayed(), 0u);
        }
        platform::stop();
        const std::string said = testing::internal::GetCapturedStderr();
        const std::vector<std::string> lines = gameLines(said);
        if (c.maybe) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), long(lines.size())) << said;
            ASSERT_LE(lines.size(), 1u);
            if (!lines.empty()) {
                EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
            }
        } else if (c.says == nullptr) {
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NE(lines[0].find(c.says), std::string::npos) << lines[0];
        }
    }
}

// ------------------------------------------------------------------ the piece

#ifdef QV_MUSIC_FILE
TEST(ShippedPiece, LoopsWithoutAClickBelowFullScale)
{
    platform::Sound piece;
    std::string why;
    ASSERT_TRUE(platform::loadOggSound(QV_MUSIC_FILE, true, piece, why)) << why;
    ASSERT_EQ(piece.channels, 2);
    ASSERT_EQ(piece.rate, 44100);
    const size_t frames = piece.samples.size() / 2;
    const double seconds = double(frames) / piece.rate;
    EXPECT_NEAR(seconds, 90.0, 5.0);

    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "left" : "right");
        int peak = 0, steepest = 0;
        double sum = 0, squares = 0;
        for (size_t i = 0; i < frames; ++i) {
            const int v = piece.samples[i * 2 + c];
            peak = std::max(peak, std::abs(v));
            sum += v;
            squares += double(v) * v;
            if (i > 0) steepest = std::max(steepest, std::abs(v - piece.samples[(i - 1) * 2 + c]));
        }
        const int seam = std::abs(piece.samples[c] - piece.samples[(frames - 1) * 2 + c]);
        const double rms = std::sqrt(squares / frames), dc = sum / frames;
        std::printf("%s: %.3f s, peak %d (%.2f dBFS), RMS %.1f (%.2f dBFS), DC %.2f, seam %d, largest step %d\n",
                    c == 0 ? "left" : "right", seconds, peak, 20 * std::log10(peak / 32768.0), rms,
                    20 * std::log10(rms / 32768.0), dc, seam, steepest);
        EXPECT_LT(peak, 32767 * 0.9);
        EXPECT_GT(rms, 32768 * 0.05) << "audible";
        EXPECT_LT(std::abs(dc), 32768 * 0.001);
        EXPECT_LE(seam, steepest);
    }
}
#endif
