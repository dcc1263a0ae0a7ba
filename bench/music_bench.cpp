// Start-up costs of the music: decoding the shipped piece, converting it
// for a device at another rate, and the whole start-up to the first frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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

// On a device running at 48 kHz the piece is resampled once, whole.
void ConvertPieceFor48kDevice(benchmark::State& state)
{
    enterDirectoryWithMusic(false);
    platform::Sound piece;
    std::string why;
    if (!platform::loadOggSound(piecePath, true, piece, why)) throw std::runtime_error(why);
    for (auto _ : state) {
        state.PauseTiming();
        platform::start(platform::Driver::headless);
        platform::playSound(platform::Sound{std::vector<int16_t>(9600, 0), 2, 48000, true});  // fixes the device rate
        state.ResumeTiming();
        platform::playSound(piece);
        state.PauseTiming();
        platform::stop();
        state.ResumeTiming();
    }
}
BENCHMARK(ConvertPieceFor48kDevice)->Unit(benchmark::kMillisecond);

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
