#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

bool asOrdinaryUser(const std::function<bool()>& scenario)
{
    if (geteuid() != 0) return scenario();
    return inChildProcess([&] { return setgid(65534) == 0 && setuid(65534) == 0 && scenario(); });
}

std::string whyModesDoNotBind() { return {}; }

std::string whyNoAudioThread() { return {}; }

std::string whyStderrIsNotCaptured() { return {}; }

std::string whyTheLoopIsThePages() { return {}; }
