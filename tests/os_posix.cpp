#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "os.h"

void setEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

bool asOrdinaryUser(const std::function<bool()>& scenario)
{
    if (geteuid() != 0) return scenario();
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);  // a scenario that blocks fails instead of hanging the suite
        const bool dropped = setgid(65534) == 0 && setuid(65534) == 0;
        _exit(dropped && scenario() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string whyModesDoNotBind() { return {}; }
