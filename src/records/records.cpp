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

void appendLittleEndian(std::vector<uint8_t>& bytes, int32_t value)
{
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A record of 0 or below could never be beaten again, and a value cut short
// by the end of the file is damage, not a record: the caller's default
// stands for it, and the next write repairs the file.
void takeRecord(const std::vector<uint8_t>& bytes, size_t offset, int& record)
{
    if (bytes.size() < offset + 4) return;
    const int32_t value = littleEndianAt(bytes, offset);
    if (value > 0) record = value;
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
    appendLittleEndian(bytes, bestTime);
    appendLittleEndian(bytes, bestCost);
    platform::replaceFile(recordFileName, bytes);
}
