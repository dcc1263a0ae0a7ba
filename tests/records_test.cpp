// The record file on real files in a scratch directory.
#include <filesystem>

#include "os.h"
#include "record_files.h"

using namespace records_test;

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

// Every byte value is stored as it is: a text-mode file would store 0x0A
// as 0x0D 0x0A and end a read at 0x1A.
TEST_F(RecordFile, EveryByteValueIsStoredAsItIs)
{
    const int time = 0x00031A0A, cost = 0x000D0A1A;  // 203274 ms, 854554
    writeRecordFile(time, cost);
    EXPECT_EQ(readBytes(), (Bytes{0x0A, 0x1A, 0x03, 0x00, 0x1A, 0x0A, 0x0D, 0x00}));
    int readTime = 0, readCost = 0;
    readRecordFile(readTime, readCost);
    EXPECT_EQ(readTime, time);
    EXPECT_EQ(readCost, cost);
    // Replaced again, over a file that holds them.
    const Game game = cycle(0x00020A0D, 0x0000001A);
    EXPECT_EQ(game.bestTime, 0x00020A0D);
    EXPECT_EQ(readBytes(), (Bytes{0x0D, 0x0A, 0x02, 0x00, 0x1A, 0x00, 0x00, 0x00}));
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
    if (const std::string why = whyModesDoNotBind(); !why.empty()) GTEST_SKIP() << why;
    writeBytes(realRecords);
    std::filesystem::permissions("hs.dat", std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    EXPECT_TRUE(asOrdinaryUser([] {
        // A run slower and dearer than the stored records: had they been
        // read, they would show. The file cannot be opened for reading and
        // writing, so the defaults stand, lowered by the run, and the file
        // is not touched.
        const Game game = cycle(90000, 20000);
        return game.bestTime == 90000 && game.bestCost == 20000 && readBytes() == realRecords;
    }));
    EXPECT_EQ(readBytes(), realRecords);
}


// A directory under the record file's name is no record file: the
// defaults stand, and nothing is written into it or beside it.
TEST_F(RecordFile, ADirectoryInItsPlaceIsLeftAlone)
{
    ASSERT_TRUE(std::filesystem::create_directory("hs.dat"));
    const std::set<std::string> entries = entriesOf(".");
    const Game game = cycle(70000, 100);
    EXPECT_EQ(game.bestTime, 70000);
    EXPECT_EQ(game.bestCost, 100);
    EXPECT_TRUE(std::filesystem::is_directory("hs.dat"));
    EXPECT_TRUE(std::filesystem::is_empty("hs.dat"));
    EXPECT_EQ(entriesOf("."), entries);
}

// Pages of one site share their storage, each with the records it loaded:
// a save keeps, for each value, the better of what the storage holds and
// what this page would write, so a record another page saved meanwhile is
// never lost. A stored value that is no record is passed over.
TEST(SharedRecords, ASaveKeepsTheBetterOfEachValue)
{
    const auto records = [](int32_t time, int32_t cost) {
        Bytes bytes;
        for (const int32_t value : {time, cost})
            for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        return bytes;
    };
    const Bytes ours = records(83450, 12345);
    struct Case {
        const char* what;
        bool stored;
        Bytes storedBytes, ours, kept;
    } cases[] = {
        {"nothing stored", false, {}, ours, ours},
        {"an empty file", true, {}, ours, ours},
        {"both better", true, records(80000, 12000), ours, records(80000, 12000)},
        {"a better time only", true, records(80000, 20000), ours, records(80000, 12345)},
        {"a better cost only", true, records(90000, 100), ours, records(83450, 100)},
        {"both worse", true, records(90000, 20000), ours, ours},
        {"the same", true, ours, ours, ours},
        {"zero and negative are no records", true, records(0, -5), ours, ours},
        {"a time and half a cost", true, {0x80, 0x38, 0x01, 0x00, 0x01, 0x00}, ours, records(80000, 12345)},
        {"longer than 8 bytes", true, {0x80, 0x38, 0x01, 0x00, 0x64, 0, 0, 0, 1, 2, 3, 4}, ours, records(80000, 100)},
        {"ours no record", true, records(90000, 20000), records(0, 12345), records(90000, 12345)},
        {"neither a record", true, records(-1, 0), records(0, 12345), records(0, 12345)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::FileResult stored;
        stored.opened = c.stored;
        stored.bytes = c.storedBytes;
        EXPECT_EQ(betterRecords(stored, c.ours), c.kept);
    }
}
