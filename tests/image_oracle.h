// The five images computed the plain way, every pixel straight from its
// formula, with a generator of its own. The game's start-up computation must
// give the same pixels to the bit; tests and benchmarks compare against this.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct OracleImages {
    std::vector<uint32_t> ship;                  // 256 x 256
    std::array<std::vector<uint32_t>, 3> flame;  // 256 x 128 each
    std::vector<uint32_t> arrow;                 // 64 x 64
    std::vector<uint32_t> planet;                // 1024 x 1024
    std::vector<uint32_t> stars;                 // 800 x 600
};

OracleImages computeOracleImages();
