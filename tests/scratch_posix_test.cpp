// A test killed outright, as a test runner stops one that outlives its
// timeout, leaves no scratch folder behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support.h"

namespace fs = std::filesystem;

TEST(Scratch, GoesWhenItsTestIsKilledOutright)
{
    const fs::path own = enterScratchDirectory();
    // The killed test makes its folder in ours.
    const fs::path temporary = own / "tmp";
    fs::create_directory(temporary);
    const pid_t test = fork();
    if (test == 0) {
        setenv("TMPDIR", temporary.c_str(), 1);
        const std::string made = enterScratchDirectory();
        std::ofstream(own / "made") << made << '\n';
        std::ofstream(fs::path(made) / "result") << "half written";
        raise(SIGKILL);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string made;
    std::getline(std::ifstream(own / "made"), made);
    ASSERT_EQ(fs::path(made).parent_path(), temporary) << made;
    bool gone = !fs::exists(made);
    for (int tenths = 0; tenths < 100 && !gone; ++tenths) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = !fs::exists(made);
    }
    EXPECT_TRUE(gone) << made << " is still there 10 s after its test was killed";
}
