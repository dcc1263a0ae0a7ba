#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "os.h"

void setEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

bool inChildProcess(const std::function<bool()>& scenario)
{
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        _exit(scenario() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void removeAfterThisProcess(const std::string& folder)
{
    // Where the script is not to be had (a suite run in another system's
    // root), the folder goes as it always did, with the test's own end.
    const std::string pid = std::to_string(getpid());
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>(QV_WATCH_SCRATCH), const_cast<char*>(pid.c_str()),
                          const_cast<char*>(folder.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    waitpid(child, &status, 0);
}

bool asOrdinaryUser(const std::function<bool()>& scenario)
{
    if (geteuid() != 0) return scenario();
    return inChildProcess([&] { return setgid(65534) == 0 && setuid(65534) == 0 && scenario(); });
}

std::string whyModesDoNotBind() { return {}; }

std::string whyNoAudioThread() { return {}; }

std::string whyStderrIsNotCaptured() { return {}; }

std::string whyTheLoopIsThePages() { return {}; }
