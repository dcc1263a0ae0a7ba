// The record file on real files in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "game/game.h"
#include "game/states.h"
#include "platform.h"
#include "records/records.h"
#include "support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes defaultRecords{0xe0, 0x93, 0x04, 0x00, 0x40, 0x42, 0x0f, 0x00};
const Bytes realRecords{0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00};  // 83450 ms, 12345

void writeBytes(const Bytes& bytes)
{
    std::ofstream out("hs.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readBytes()
{
    std::ifstream in("hs.dat", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool hasFile() { return std::filesystem::exists("hs.dat"); }

// One record update as the first menu frame after a run makes it.
Game cycle(int runTime, int runCost)
{
    Game game;
    game.runTime = runTime;
    game.runCost = runCost;
    game.recordsPending = 1;
    menuFrame(game);
    return game;
}

// Root ignores file modes, so permission cases run in a child that has
// dropped to an ordinary user. Returns the child's verdict.
bool asOrdinaryUser(const std::function<bool()>& scenario)
{
    if (geteuid() != 0) return scenario();
    const pid_t child = fork();
    if (child == 0) {
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && scenario() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RecordFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = enterScratchDirectory();
        chmod(directory.c_str(), 0777);  // reachable by the ordinary user too
    }
    std::string directory;
};

}  // namespace

TEST_F(RecordFile, FirstStartCreatesTheDefaults)
{
    const Game game = cycle(0, 0);
    EXPECT_EQ(game.bestTime, 300000);
    EXPECT_EQ(game.bestCost, 1000000);
    EXPECT_EQ(readBytes(), defaultRecords);
    EXPECT_EQ(game.recordsPending, 0);
}

TEST_F(RecordFile, RunsLowerEachRecordSeparately)
{
    struct Case {
        const char* what;
        int runTime, runCost;
        int bestTime, bestCost;
    } cases[] = {
        {"no run", 0, 0, 83450, 12345},
        {"faster and cheaper", 80000, 12000, 80000, 12000},
        {"faster only", 70000, 13000, 70000, 12345},
        {"cheaper only", 90000, 100, 83450, 100},
        {"slower and dearer", 90000, 20000, 83450, 12345},
        {"equal is no record", 83450, 12345, 83450, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(realRecords);
        const Game game = cycle(c.runTime, c.runCost);
        EXPECT_EQ(game.bestTime, c.bestTime);
        EXPECT_EQ(game.bestCost, c.bestCost);
        int time = 0, cost = 0;
        readRecordFile(time, cost);
        EXPECT_EQ(time, c.bestTime);
        EXPECT_EQ(cost, c.bestCost);
    }
}

// A damaged file must not disable the records for ever: what the file does
// not hold completely, or holds as 0 or below, is no record.
TEST_F(RecordFile, DamagedFilesAreRepaired)
{
    struct Case {
        const char* what;
        Bytes contents;
        int bestTime, bestCost;
    } cases[] = {
        {"empty", {}, 300000, 1000000},
        {"5 bytes", {0xfa, 0x45, 0x01, 0x00, 0x39}, 83450, 1000000},
        {"7 bytes", {0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00}, 83450, 1000000},
        {"zeros", Bytes(8, 0), 300000, 1000000},
        {"negative time", {0xff, 0xff, 0xff, 0xff, 0x39, 0x30, 0x00, 0x00}, 300000, 12345},
        {"12 bytes", {0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00, 1, 2, 3, 4}, 83450, 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(c.contents);
        const Game game = cycle(0, 0);
        EXPECT_EQ(game.bestTime, c.bestTime);
        EXPECT_EQ(game.bestCost, c.bestCost);
        const Bytes stored = readBytes();
        ASSERT_EQ(stored.size(), 8u) << "rewritten as exactly 8 bytes";
        int time = 0, cost = 0;
        readRecordFile(time, cost);
        EXPECT_EQ(time, c.bestTime);
        EXPECT_EQ(cost, c.bestCost);
    }
    // A repaired file can be improved again.
    writeBytes({});
    EXPECT_EQ(cycle(0, 0).bestTime, 300000);
    EXPECT_EQ(cycle(1234, 56).bestTime, 1234);
}

TEST_F(RecordFile, ACrashBeforeTheRenameKeepsTheOldFileWhole)
{
    writeBytes(realRecords);
    platform::headless::failNextRename();
    writeRecordFile(1, 2);
    EXPECT_EQ(readBytes(), realRecords);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
    writeRecordFile(1, 2);
    int time = 0, cost = 0;
    readRecordFile(time, cost);
    EXPECT_EQ(time, 1);
    EXPECT_EQ(cost, 2);
}

TEST_F(RecordFile, AWriteProtectedFileKeepsItsContents)
{
    writeBytes(realRecords);
    chmod("hs.dat", 0444);
    EXPECT_TRUE(asOrdinaryUser([] {
        const Game game = cycle(70000, 100);
        // The file cannot be opened for reading and writing: the defaults
        // stand, lowered by the run, and the file is not touched.
        return game.bestTime == 70000 && game.bestCost == 100 && readBytes() == realRecords;
    }));
    EXPECT_EQ(readBytes(), realRecords);
}

TEST_F(RecordFile, AnUnwritableDirectoryStillUpdatesAnExistingFileInPlace)
{
    writeBytes(realRecords);
    chmod("hs.dat", 0666);
    chmod(directory.c_str(), 0555);
    EXPECT_TRUE(asOrdinaryUser([] {
        const Game game = cycle(80000, 0);
        int time = 0, cost = 0;
        readRecordFile(time, cost);
        return game.bestTime == 80000 && time == 80000 && cost == 12345;
    }));
    chmod(directory.c_str(), 0777);
}

TEST_F(RecordFile, AnUnwritableDirectoryWithoutAFileKeepsTheRecordsInMemory)
{
    chmod(directory.c_str(), 0555);
    EXPECT_TRUE(asOrdinaryUser([] {
        const Game game = cycle(80000, 500);
        return game.bestTime == 80000 && game.bestCost == 500 && !hasFile();
    }));
    chmod(directory.c_str(), 0777);
}
