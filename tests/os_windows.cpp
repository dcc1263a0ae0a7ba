#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "os.h"

// _putenv_s changes the process's own environment as well as the C
// library's copy, so SDL sees the change.
void setEnvironment(const std::string& name, const std::string& value) { _putenv_s(name.c_str(), value.c_str()); }

// The read-only attribute binds every account, administrators too.
bool asOrdinaryUser(const std::function<bool()>& scenario) { return scenario(); }

// Wine running as root writes to a read-only file as root writes to a
// write-protected one: the probe finds out.
std::string whyModesDoNotBind()
{
    namespace fs = std::filesystem;
    const fs::path probe = fs::temp_directory_path() / "qv-read-only-probe";
    fs::remove(probe);
    { std::ofstream(probe) << 'x'; }
    fs::permissions(probe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const bool written = static_cast<bool>(std::ofstream(probe, std::ios::app));
    fs::permissions(probe, fs::perms::all);
    fs::remove(probe);
    return written ? "a read-only file is writable here (Wine running as root ignores the attribute, as root ignores "
                     "file modes)"
                   : "";
}
