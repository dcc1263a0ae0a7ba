// What the tests need of the operating system beyond standard C++. The
// build picks one implementation: os_posix.cpp or os_windows.cpp.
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

// Empty where asOrdinaryUser() runs its scenario bound by file modes;
// otherwise why it cannot.
std::string whyModesDoNotBind();
