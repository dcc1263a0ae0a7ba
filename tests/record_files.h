#pragma once
// The record file's test fixture: real files in a scratch directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/states.h"
#include "platform.h"
#include "records/records.h"
#include "support.h"

namespace records_test {

using Bytes = std::vector<uint8_t>;

inline const Bytes defaultRecords{0xe0, 0x93, 0x04, 0x00, 0x40, 0x42, 0x0f, 0x00};
inline const Bytes realRecords{0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00};  // 83450 ms, 12345

inline Bytes readBytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytesTo(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void writeBytes(const Bytes& bytes) { writeBytesTo("hs.dat", bytes); }
inline Bytes readBytes() { return readBytesOf("hs.dat"); }

inline bool hasFile() { return std::filesystem::exists("hs.dat"); }

// One record update as the first menu frame after a run makes it.
inline Game cycle(int runTime, int runCost)
{
    Game game;
    game.runTime = runTime;
    game.runCost = runCost;
    game.recordsPending = 1;
    menuFrame(game);
    return game;
}

// Every name in a directory, to see that nothing is left behind.
inline std::set<std::string> entriesOf(const std::string& directory)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = enterScratchDirectory();
        // Reachable by the ordinary user too.
        std::filesystem::permissions(directory, std::filesystem::perms::all);
    }
    std::string directory;
};

}  // namespace records_test
