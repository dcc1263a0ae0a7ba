#include "records/records.h"

void readRecordFile(int&, int&) {}
void writeRecordFile(int, int) {}
