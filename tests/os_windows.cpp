#include <cstdlib>

#include "os.h"

// _putenv_s changes the process's own environment as well as the C
// library's copy, so SDL sees the change.
void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// Wine keeps the temporary folder in the build's own Wine prefix, which
// goes with the build.
void removeAfterThisProcess(const std::string&) {}

// The read-only attribute binds every account, administrators too.
bool asOrdinaryUser(const std::function<bool()>& scenario) { return scenario(); }

// Wine running as root writes to a read-only file as root writes to a
// write-protected one: the probe finds out.
std::string whyModesDoNotBind()
{
    return readOnlyFilesAreWritable() ? "a read-only file is writable here (Wine running as root ignores the "
                                        "attribute, as root ignores file modes)"
                                      : "";
}

std::string whyNoAudioThread() { return {}; }

std::string whyStderrIsNotCaptured() { return {}; }

std::string whyTheLoopIsThePages() { return {}; }
