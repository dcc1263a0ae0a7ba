#include "records/records.h"

#include <cstdint>
#include <vector>

#include "platform.h"

namespace {

const char* const recordFileName = "hs.dat";
constexpr size_t recordFileSize = 8;

int32_t littleEndianAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

void putLittleEndian(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
    const uint32_t bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// A record of 0 or below could never be beaten again, and a value cut short
// by the end of the file is damage, not a record: 0 stands for no record.
int32_t recordAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    if (bytes.size() < offset + 4) return 0;
    const int32_t value = littleEndianAt(bytes, offset);
    return value > 0 ? value : 0;
}

// Where the file holds no record, the caller's default stands for it, and
// the next write repairs the file.
void takeRecord(const std::vector<uint8_t>& bytes, size_t offset, int& record)
{
    if (const int32_t value = recordAt(bytes, offset); value > 0) record = value;
}

}  // namespace

void readRecordFile(int& bestTime, int& bestCost)
{
    const platform::FileResult file = platform::readExistingFile(recordFileName, recordFileSize);
    if (!file.opened) return;
    takeRecord(file.bytes, 0, bestTime);
    takeRecord(file.bytes, 4, bestCost);
}

void writeRecordFile(int bestTime, int bestCost)
{
    std::vector<uint8_t> bytes;
    putLittleEndian(bytes, 0, bestTime);
    putLittleEndian(bytes, 4, bestCost);
    platform::replaceFile(recordFileName, bytes, betterRecords);
}

std::vector<uint8_t> betterRecords(const platform::FileResult& stored, const std::vector<uint8_t>& ours)
{
    std::vector<uint8_t> kept = ours;
    if (!stored.opened) return kept;
    for (const size_t offset : {size_t{0}, size_t{4}}) {
        const int32_t theirs = recordAt(stored.bytes, offset);
        const int32_t mine = recordAt(ours, offset);
        if (theirs > 0 && (mine == 0 || theirs < mine)) putLittleEndian(kept, offset, theirs);
    }
    return kept;
}
