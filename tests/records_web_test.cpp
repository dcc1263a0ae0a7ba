// The record file's cases that records_posix_test.cpp checks on POSIX,
// and why the WebAssembly build does not check them.
#include <gtest/gtest.h>

TEST(RecordFileInTheBrowser, AnUnwritableDirectory)
{
    GTEST_SKIP() << "WebAssembly has no ordinary user to drop to (no setuid, no fork), and node running as root "
                    "ignores a directory's mode; in the browser the records live in the page's storage, which has "
                    "no folders a player could lock";
}

TEST(RecordFileInTheBrowser, FifosSocketsAndDevices)
{
    GTEST_SKIP() << "this Emscripten makes no FIFOs or sockets in node's file system and has no child process to "
                    "guard a call that might block; the page's storage holds only files and folders";
}

TEST(RecordFileInTheBrowser, SymbolicLinks)
{
    GTEST_SKIP() << "in the browser the records live in the page's storage, where nothing makes a link; under node "
                    "a link would test node's file system, not the game's";
}
