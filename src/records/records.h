// The record file "hs.dat": the fastest time and the lowest cost.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

void readRecordFile(int& bestTime, int& bestCost);
void writeRecordFile(int bestTime, int bestCost);

// What a save keeps when the storage may hold a record set meanwhile by
// another copy of the game (another tab of the page): for each of the two
// values, the better of the stored one and ours. A stored value that is no
// record (0 or below, or cut short) is passed over, as the game's read
// passes it over.
std::vector<uint8_t> betterRecords(const platform::FileResult& stored, const std::vector<uint8_t>& ours);
