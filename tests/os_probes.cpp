// Probes of the system shared by more than one of the os_*.cpp files.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "os.h"

bool readOnlyFilesAreWritable()
{
    namespace fs = std::filesystem;
    // A name of its own: suites may run side by side.
    const fs::path probe = fs::temp_directory_path() / ("qv-read-only-probe-" + std::to_string(std::random_device{}()));
    { std::ofstream(probe) << 'x'; }
    fs::permissions(probe, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const bool written = static_cast<bool>(std::ofstream(probe, std::ios::app));
    fs::permissions(probe, fs::perms::all);
    fs::remove(probe);
    return written;
}
