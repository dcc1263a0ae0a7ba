// Files, the program's directory and process exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdl_state.h"

namespace platform {

using detail::state;

void enterProgramDirectory(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string(argv0 ? argv0 : "");
    const size_t slash = program.rfind('/');
    if (slash == std::string::npos) return;
    const std::string directory = slash == 0 ? "/" : program.substr(0, slash);
    if (chdir(directory.c_str()) != 0) std::perror("cannot enter the program's directory");
}

namespace {

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : name.substr(0, slash + 1);
}

void syncDirectory(const std::string& directory)
{
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool writeInPlace(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    return close(fd) == 0 && written;
}

}  // namespace

FileResult readExistingFile(const std::string& name, size_t maxBytes)
{
    FileResult result;
    const int fd = open(name.c_str(), O_RDWR);
    if (fd < 0) return result;
    result.opened = true;
    result.bytes.resize(maxBytes);
    size_t done = 0;
    while (done < maxBytes) {
        const ssize_t n = read(fd, result.bytes.data() + done, maxBytes - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    result.bytes.resize(done);
    close(fd);
    return result;
}

bool replaceFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    struct stat old {};
    const bool exists = stat(name.c_str(), &old) == 0;
    if (exists) {
        // A file the user write-protected keeps its contents: a rename would
        // replace it regardless of its mode.
        const int probe = open(name.c_str(), O_WRONLY);
        if (probe < 0) return false;
        close(probe);
    }
    std::string temporary = name + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return writeInPlace(name, bytes);
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    fchmod(fd, exists ? (old.st_mode & 07777) : (0666 & ~umaskNow));
    bool stored = writeAll(fd, bytes) && fsync(fd) == 0;
    stored = close(fd) == 0 && stored;
    if (stored && state().failNextRename) {
        state().failNextRename = false;
        stored = false;
    }
    if (!stored || rename(temporary.c_str(), name.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    syncDirectory(directoryOf(name));
    return true;
}

void headless::failNextRename() { state().failNextRename = true; }

[[noreturn]] void endProcess(int code)
{
    std::fflush(nullptr);
    stop();
    std::_Exit(code);
}

}  // namespace platform
