// The record file's cases that records_posix_test.cpp checks on POSIX,
// and why Windows does not check them.
#include <gtest/gtest.h>

TEST(RecordFileOnWindows, AnUnwritableDirectory)
{
    GTEST_SKIP() << "a directory's read-only attribute does not stop new files on Windows; only its access control "
                    "list does, and Wine, which runs these tests, does not enforce access control lists";
}

TEST(RecordFileOnWindows, FifosSocketsAndDevices)
{
    GTEST_SKIP() << "Windows has no FIFOs, sockets or devices under a file's name in a folder";
}

TEST(RecordFileOnWindows, SymbolicLinks)
{
    GTEST_SKIP() << "Wine 8 cannot make symbolic links (CreateSymbolicLinkW is not implemented), and on Windows "
                    "making one needs a privilege that a player's account does not have by default";
}
