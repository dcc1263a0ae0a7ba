// Start-up costs of the music: decoding the shipped piece, handing it to
// the audio device, and the whole start-up to the first frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "game/game.h"
#include "platform.h"
#include "support.h"

namespace {

const char* const piecePath = QV_MUSIC_FILE;

// A scratch directory holding the piece under its game name (or not).
void enterDirectoryWithMusic(bool withMusic)
{
    enterScratchDirectory();
    if (withMusic) std::filesystem::create_symlink(piecePath, "Tamsirel - Traveling.ogg");
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

void DecodeShippedPiece(benchmark::State& state)
{
    for (auto _ : state) {
        platform::Sound piece;
        std::string why;
        if (!platform::loadOggSound(piecePath, true, piece, why)) throw std::runtime_error(why);
        benchmark::DoNotOptimize(piece.samples.data());
    }
}
BENCHMARK(DecodeShippedPiece)->Unit(benchmark::kMillisecond);

// The decoded piece handed to the audio device, which is opened for it:
// what the game's frames wait for when the music becomes ready (in the
// browser, between two display frames). Nothing is converted or copied.
void MusicBecomesReady(benchmark::State& state)
{
    enterDirectoryWithMusic(false);
    platform::Sound decoded;
    std::string why;
    if (!platform::loadOggSound(piecePath, true, decoded, why)) throw std::runtime_error(why);
    for (auto _ : state) {
        state.PauseTiming();
        platform::start(platform::Driver::headless);
        platform::Sound piece = decoded;
        state.ResumeTiming();
        platform::playSound(std::move(piece));
        state.PauseTiming();
        platform::stop();
        state.ResumeTiming();
    }
}
// A fixed count: each round starts the platform and copies the piece anew.
BENCHMARK(MusicBecomesReady)->Unit(benchmark::kMicrosecond)->Iterations(20);

// From the platform's start to the first frame drawn, as the program does
// it, on the headless driver with the dummy audio device.
void StartUpToFirstFrame(benchmark::State& state)
{
    const bool withMusic = state.range(0) != 0;
    enterDirectoryWithMusic(withMusic);
    for (auto _ : state) {
        Game game;
        startHeadlessGame(game);
        benchmark::DoNotOptimize(gameFrame(game));
        state.PauseTiming();
        platform::stop();
        state.ResumeTiming();
    }
    state.SetLabel(withMusic ? "with the music" : "without music");
}
BENCHMARK(StartUpToFirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
