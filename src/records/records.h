// The record file "hs.dat": the fastest time and the lowest cost.
#pragma once

void readRecordFile(int& bestTime, int& bestCost);
void writeRecordFile(int bestTime, int bestCost);
