// What the tests need of the operating system beyond standard C++. The
// build picks one implementation: os_posix.cpp, os_windows.cpp or, for
// WebAssembly under node, os_web.cpp.
#pragma once

#include <functional>
#include <string>

void setEnvironment(const std::string& name, const std::string& value);

// Runs the scenario as a user whom file modes bind and returns its
// verdict. POSIX root ignores modes, so it runs in a child that has
// dropped to an ordinary user.
bool asOrdinaryUser(const std::function<bool()>& scenario);

// POSIX only: runs the scenario in a child process and returns its
// verdict. The child is killed after ten seconds, so a scenario that
// blocks fails instead of hanging the suite.
bool inChildProcess(const std::function<bool()>& scenario);

// Has the scratch folder removed once this process is gone, however it
// ends: a test runner's timeout kills a test outright, and then none of its
// own clean-up runs (tests/watch_scratch.sh, where there is a shell).
void removeAfterThisProcess(const std::string& folder);

// Empty where asOrdinaryUser() runs its scenario bound by file modes;
// otherwise why it cannot.
std::string whyModesDoNotBind();

// Whether this process may write to a file that is marked read-only (as
// root may, and Wine or node running as root): a probe in the temporary
// folder, shared by the systems whose modes may not bind.
bool readOnlyFilesAreWritable();

// Empty where SDL's audio drivers feed the device from a thread of their
// own (the disk driver the sound tests listen through among them);
// otherwise why there is none.
std::string whyNoAudioThread();

// Empty where a test can capture what the game writes to stderr;
// otherwise why it cannot.
std::string whyStderrIsNotCaptured();

// Empty where runFrameLoop() is a loop that returns when the frame says
// stop; otherwise (in the browser, where the page's display frames drive
// it) why it cannot run in a test.
std::string whyTheLoopIsThePages();
