// Composes the game's music and encodes it as Ogg Vorbis.
//
//   compose_music <output.ogg>
//
// Ninety seconds at 44.1 kHz stereo: eight slow chords on soft pads, a bass
// line and a bell-like arpeggio, twice round; the second time the arpeggio
// moves twice as fast and a slow line sings over it. All in a wide reverb. The piece is written on a circle: every
// note, echo and reverb tail that runs past the end is added back at the
// start, and every slow modulation turns a whole number of times, so the
// last sample leads into the first exactly as any sample leads into the
// next. Everything is fixed (no clock, no outside randomness, a constant
// stream serial), so every build makes the same file.
#include "vorbis_encoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int frames = 90 * rate;  // the whole loop
constexpr double bar = frames / 32.0;
constexpr double beat = bar / 4.0;  // about 85 beats a minute
constexpr double pi = 3.14159265358979323846;

// A little linear congruential generator: the same numbers on every build.
struct Dice {
    uint32_t state = 0x2545F491u;
    double next()  // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double around(double spread) { return (next() * 2.0 - 1.0) * spread; }
};

double hertz(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

// One channel pair on the circle.
struct Track {
    std::vector<float> left = std::vector<float>(frames, 0.0f);
    std::vector<float> right = std::vector<float>(frames, 0.0f);
    void add(long long at, double l, double r)
    {
        const long long i = ((at % frames) + frames) % frames;
        left[i] += static_cast<float>(l);
        right[i] += static_cast<float>(r);
    }
};

// A single cycle of a waveform, read with linear interpolation.
struct Table {
    static constexpr int size = 4096;
    std::array<float, size + 1> values{};
    double at(double phase) const  // phase in cycles, 0 .. 1
    {
        const double x = phase * size;
        const int i = static_cast<int>(x);
        const double f = x - i;
        return values[i] + (values[i + 1] - values[i]) * f;
    }
};

Table makeTable(int harmonics, double rolloff)
{
    Table t;
    double peak = 0;
    for (int i = 0; i <= Table::size; ++i) {
        double v = 0;
        for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * pi * h * i / Table::size) / std::pow(h, rolloff);
        t.values[i] = static_cast<float>(v);
        peak = std::max(peak, std::abs(v));
    }
    for (float& v : t.values) v = static_cast<float>(v / peak);
    return t;
}

// --------------------------------------------------------------- the score

struct Chord {
    std::array<int, 5> pad;  // MIDI notes, low to high
    int root;                // bass root
    int fifth;
};

// D major with a lifted fourth: a long open progression that comes home to
// D at the loop point.
const std::array<Chord, 8> chords = {{
    {{50, 57, 61, 64, 66}, 38, 45},  // D maj9
    {{47, 54, 57, 62, 64}, 35, 42},  // B m11
    {{43, 50, 54, 59, 61}, 31, 38},  // G maj7 #11
    {{45, 52, 57, 59, 61}, 33, 40},  // A add9
    {{42, 49, 52, 57, 61}, 30, 37},  // F# m7
    {{43, 50, 57, 59, 66}, 31, 38},  // G maj9
    {{40, 47, 55, 62, 66}, 28, 35},  // E m9
    {{45, 52, 57, 62, 64}, 33, 40},  // A sus4
}};

// --------------------------------------------------------------- voices

// Soft pad: three slightly detuned oscillators spread across the stereo
// field, a slow swell in and a long release into the next chord, with a
// gentle brightness sweep that turns four times in the loop.
void padNote(Track& t, const Table& dark, const Table& bright, double start, double length, int note, double gain,
             Dice& dice)
{
    const double attack = 1.9 * rate, release = 2.6 * rate;
    const std::array<double, 3> cents = {-6.0 + dice.around(1.5), dice.around(1.0), 6.0 + dice.around(1.5)};
    const std::array<double, 3> pans = {0.2, 0.5, 0.8};
    std::array<double, 3> phase = {dice.next(), dice.next(), dice.next()};
    std::array<double, 3> step{};
    for (int o = 0; o < 3; ++o) step[o] = hertz(note + cents[o] / 100.0) / rate;
    const long long first = std::llround(start);
    const long long count = std::llround(length + release);
    for (long long n = 0; n < count; ++n) {
        double env = n < attack ? 0.5 - 0.5 * std::cos(pi * n / attack) : 1.0;
        if (n > length) env *= 0.5 + 0.5 * std::cos(pi * (n - length) / release);
        const long long at = first + n;
        const double sweep = 0.5 - 0.5 * std::cos(2 * pi * 4.0 * at / frames);
        double l = 0, r = 0;
        for (int o = 0; o < 3; ++o) {
            const double v = dark.at(phase[o]) * (1 - sweep * 0.6) + bright.at(phase[o]) * sweep * 0.6;
            l += v * (1 - pans[o]);
            r += v * pans[o];
            phase[o] += step[o];
            if (phase[o] >= 1) phase[o] -= 1;
        }
        t.add(at, l * env * gain, r * env * gain);
    }
}

// Round bass: a sine with a touch of its second and third harmonics,
// a soft attack and a slow fall.
void bassNote(Track& t, double start, double length, int note, double gain)
{
    const double f = hertz(note) / rate, attack = 0.04 * rate, release = 0.35 * rate;
    const long long first = std::llround(start);
    const long long count = std::llround(length + release);
    for (long long n = 0; n < count; ++n) {
        double env = n < attack ? std::sin(0.5 * pi * n / attack) : 0.75 + 0.25 * std::exp(-(n - attack) / (0.6 * rate));
        if (n > length) env *= 0.5 + 0.5 * std::cos(pi * (n - length) / release);
        const double p = 2 * pi * f * n;
        const double v = std::sin(p) + 0.35 * std::sin(2 * p) + 0.1 * std::sin(3 * p);
        t.add(first + n, v * env * gain, v * env * gain);
    }
}

// Bell-like pluck: a sine whose upper partials die away faster than the
// body, so each note is bright at first and then glassy.
void arpNote(Track& t, double start, int note, double gain, double pan)
{
    const double f = hertz(note) / rate, attack = 0.006 * rate, length = 2.2 * rate;
    const long long first = std::llround(start);
    for (long long n = 0; n < static_cast<long long>(length); ++n) {
        const double s = static_cast<double>(n) / rate;
        double env = n < attack ? static_cast<double>(n) / attack : std::exp(-s / 0.55);
        env *= 0.5 + 0.5 * std::cos(pi * n / length);  // no cut at the end
        const double p = 2 * pi * f * n;
        const double v = std::sin(p) + 0.35 * std::exp(-s / 0.12) * std::sin(2 * p) +
                         0.12 * std::exp(-s / 0.05) * std::sin(3.01 * p) + 0.05 * std::exp(-s / 0.3) * std::sin(4 * p);
        t.add(first + n, v * env * gain * (1 - pan), v * env * gain * pan);
    }
}

// A slow singing line: a sine with a trace of its octave and a vibrato
// that comes in as the note is held.
void leadNote(Track& t, double start, double length, int note, double gain, double pan)
{
    const double f = hertz(note) / rate, attack = 0.35 * rate, release = 1.2 * rate;
    const long long first = std::llround(start);
    const long long count = std::llround(length + release);
    double phase = 0;
    for (long long n = 0; n < count; ++n) {
        const double s = static_cast<double>(n) / rate;
        double env = n < attack ? 0.5 - 0.5 * std::cos(pi * n / attack) : 1.0;
        if (n > length) env *= 0.5 + 0.5 * std::cos(pi * (n - length) / release);
        const double depth = 0.004 * std::min(1.0, s / 1.2);  // about seven cents at most
        phase += 2 * pi * f * (1 + depth * std::sin(2 * pi * 4.8 * s));
        const double v = std::sin(phase) + 0.15 * std::sin(2 * phase);
        t.add(first + n, v * env * gain * (1 - pan), v * env * gain * pan);
    }
}

// --------------------------------------------------------------- space

// A delay line with one-pole damping in its loop.
struct Comb {
    std::vector<float> line;
    size_t at = 0;
    float feedback, damping, store = 0;
    Comb(size_t length, float fb, float damp) : line(length, 0.0f), feedback(fb), damping(damp) {}
    float run(float in)
    {
        const float out = line[at];
        store = out * (1 - damping) + store * damping;
        line[at] = in + store * feedback;
        if (++at == line.size()) at = 0;
        return out;
    }
};

struct Allpass {
    std::vector<float> line;
    size_t at = 0;
    explicit Allpass(size_t length) : line(length, 0.0f) {}
    float run(float in)
    {
        const float delayed = line[at];
        const float out = delayed - in;
        line[at] = in + delayed * 0.5f;
        if (++at == line.size()) at = 0;
        return out;
    }
};

// Parallel combs into series all-passes, the right channel's lines a little
// longer than the left's for width. Run twice round the circle: the first
// turn only fills the lines, so the second starts with the tail of the end.
void reverb(const Track& send, Track& out)
{
    const std::array<size_t, 8> combLengths = {1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116};
    const std::array<size_t, 4> allpassLengths = {225, 556, 441, 341};
    for (int side = 0; side < 2; ++side) {
        const size_t spread = side == 0 ? 0 : 23;
        std::vector<Comb> combs;
        std::vector<Allpass> allpasses;
        for (size_t l : combLengths) combs.emplace_back(l + spread, 0.86f, 0.3f);
        for (size_t l : allpassLengths) allpasses.emplace_back(l + spread);
        const std::vector<float>& in = side == 0 ? send.left : send.right;
        std::vector<float>& to = side == 0 ? out.left : out.right;
        // Only what lies above about 300 Hz is sent: low notes would ring
        // on the combs' own low resonances and boom.
        const float pole = static_cast<float>(std::exp(-2 * pi * 300.0 / rate));
        float previous = 0, high = 0;
        for (int turn = 0; turn < 2; ++turn)
            for (int i = 0; i < frames; ++i) {
                high = pole * (high + in[i] - previous);
                previous = in[i];
                const float x = high * 0.05f;
                float y = 0;
                for (Comb& c : combs) y += c.run(x);
                for (Allpass& a : allpasses) y = a.run(y);
                if (turn == 1) to[i] += y;
            }
    }
}

// An echo a dotted quarter apart that swaps sides and softens on each
// repeat.
void echo(const Track& in, Track& out, double delayFrames, float feedback)
{
    const size_t d = static_cast<size_t>(std::llround(delayFrames));
    std::vector<float> lineL(d, 0.0f), lineR(d, 0.0f);
    size_t at = 0;
    float lowL = 0, lowR = 0;
    for (int turn = 0; turn < 2; ++turn)
        for (int i = 0; i < frames; ++i) {
            const float fromL = lineL[at], fromR = lineR[at];
            lowL = lowL * 0.4f + fromL * 0.6f;
            lowR = lowR * 0.4f + fromR * 0.6f;
            // Each side's repeats cross over to the other side.
            lineL[at] = in.left[i] + lowR * feedback;
            lineR[at] = in.right[i] + lowL * feedback;
            if (++at == d) at = 0;
            if (turn == 1) out.add(i, fromL * 0.6f, fromR * 0.6f);
        }
}

// --------------------------------------------------------------- encoding

bool writePage(FILE* file, const ogg_page& page)
{
    return std::fwrite(page.header, 1, static_cast<size_t>(page.header_len), file) ==
               static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, static_cast<size_t>(page.body_len), file) == static_cast<size_t>(page.body_len);
}

bool encode(const Track& mix, const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    VorbisSettings settings;
    settings.rate = rate;
    settings.quality = 0.4f;
    settings.serial = 0x51564D55;  // fixed, so the file is the same on every build
    settings.tags = {{"TITLE", "Traveling"}, {"ARTIST", "Tamsirel"}};
    settings.blockFrames = 1024;
    const bool ok = encodeVorbis({mix.left.data(), mix.right.data()}, frames, settings,
                                 [file](const ogg_page& page) { return writePage(file, page); });
    return std::fclose(file) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_music <output.ogg>\n");
        return 2;
    }
    Dice dice;
    const Table dark = makeTable(10, 1.9);
    const Table bright = makeTable(16, 1.3);

    // The line sung over the second time round, two notes to a chord.
    const std::array<std::array<int, 2>, 8> melody = {{
        {78, 76}, {74, 76}, {78, 73}, {76, 71}, {73, 76}, {81, 78}, {79, 78}, {76, 74},
    }};

    Track pads, bass, arp, lead;
    for (int pass = 0; pass < 2; ++pass)
        for (int c = 0; c < 8; ++c) {
            const Chord& chord = chords[c];
            const double start = (pass * 16 + c * 2) * bar;
            for (int n = 0; n < 5; ++n)
                padNote(pads, dark, bright, start, 2 * bar, chord.pad[n], n == 0 ? 0.16 : 0.12, dice);

            // Bass: the root held through most of each bar, the fifth and
            // then the octave as the answer.
            bassNote(bass, start, 2.6 * beat, chord.root, 0.36);
            bassNote(bass, start + 3 * beat, 0.8 * beat, chord.fifth, 0.26);
            bassNote(bass, start + bar, 2.6 * beat, chord.root, 0.36);
            bassNote(bass, start + bar + 3 * beat, 0.8 * beat, chord.root + 12, 0.22);

            // Arpeggio over the upper chord tones and their octaves: quarter
            // notes the first time round, eighths the second.
            std::array<int, 8> tones{};
            for (int i = 0; i < 4; ++i) {
                tones[i] = chord.pad[i + 1] + 12;
                tones[i + 4] = chord.pad[i + 1] + 24;
            }
            std::sort(tones.begin(), tones.end());
            static const std::array<int, 16> pattern = {0, 2, 4, 3, 5, 4, 6, 5, 7, 5, 6, 4, 5, 3, 4, 2};
            const int steps = pass == 0 ? 8 : 16;
            const double step = 2 * bar / steps;
            for (int s = 0; s < steps; ++s) {
                const int tone = tones[pattern[(s * (pass == 0 ? 2 : 1) + c) % 16]];
                const double accent = s % (steps / 2) == 0 ? 1.0 : 0.72;
                const double gain = 0.2 * accent * (1 + dice.around(0.12));
                const double pan = 0.5 + (s % 2 == 0 ? -0.22 : 0.22);
                arpNote(arp, start + s * step + dice.around(0.004 * rate), tone, gain, pan);
            }
            if (pass == 1)
                for (int b = 0; b < 2; ++b)
                    leadNote(lead, start + b * bar + (b == 0 ? 0.0 : 0.5) * beat, (b == 0 ? 3.4 : 2.9) * beat,
                             melody[c][b], 0.16, 0.56);
        }

    Track mix, send;
    for (int i = 0; i < frames; ++i) {
        mix.left[i] = pads.left[i] + bass.left[i] + arp.left[i] + lead.left[i];
        mix.right[i] = pads.right[i] + bass.right[i] + arp.right[i] + lead.right[i];
        send.left[i] = pads.left[i] * 0.8f + arp.left[i] * 1.2f + lead.left[i];
        send.right[i] = pads.right[i] * 0.8f + arp.right[i] * 1.2f + lead.right[i];
        // The echo takes the arpeggio and half the line.
        arp.left[i] += lead.left[i] * 0.5f;
        arp.right[i] += lead.right[i] * 0.5f;
    }
    echo(arp, mix, 1.5 * beat, 0.42f);
    // The two sides' combs ring on different notes of the chords; their
    // tails are matched in level so the room does not lean to one side.
    Track room;
    reverb(send, room);
    double energyLeft = 0, energyRight = 0;
    for (int i = 0; i < frames; ++i) {
        energyLeft += room.left[i] * room.left[i];
        energyRight += room.right[i] * room.right[i];
    }
    const double level = 0.12, toLeft = level / std::sqrt(energyLeft / frames),
                 toRight = level / std::sqrt(energyRight / frames);
    for (int i = 0; i < frames; ++i) mix.add(i, room.left[i] * toLeft, room.right[i] * toRight);

    // No offset, and the loudest sample well below full scale so the
    // encoder's ripple cannot reach it.
    for (std::vector<float>* channel : {&mix.left, &mix.right}) {
        double sum = 0;
        for (float v : *channel) sum += v;
        const float mean = static_cast<float>(sum / frames);
        for (float& v : *channel) v -= mean;
    }
    float peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max({peak, std::abs(mix.left[i]), std::abs(mix.right[i])});
    const float scale = 0.63f / peak;
    for (int i = 0; i < frames; ++i) {
        mix.left[i] *= scale;
        mix.right[i] *= scale;
    }

    if (!encode(mix, argv[1])) {
        std::fprintf(stderr, "compose_music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
