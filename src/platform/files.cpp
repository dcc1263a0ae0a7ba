// Files, the program's directory and process exit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#include <windows.h>
#endif
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sdl_state.h"

namespace platform {

using detail::state;

#ifdef _WIN32
// Windows has no /proc: the module's own file name is the program's path,
// in UTF-16 so that any folder name works.
void enterProgramDirectory(const char*)
{
    std::wstring program(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
        if (length == 0) return;
        if (length < program.size()) {
            program.resize(length);
            break;
        }
        program.resize(program.size() * 2);  // truncated: a long path
    }
    const size_t separator = program.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return;
    // The separator stays, so that a drive's root remains "C:\".
    if (_wchdir(program.substr(0, separator + 1).c_str()) != 0) std::perror("cannot enter the program's directory");
}
#else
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
#endif

#ifdef __EMSCRIPTEN__
namespace {

// In the page the program's folder is in memory and holds what the page
// brought; the files the game keeps live in a folder of the page origin's
// storage (IndexedDB), so that a reload, a second tab or a later visit
// finds them. Where the browser refuses that storage, the folder still
// keeps them for the visit, and the console says so once.
constexpr const char* storageFolder = "/records";
bool storageMounted = false;

// Mounts the storage and starts loading it; Module.qvStorage tells how far
// that is: "loading", then "ready", or "none" when the browser refused.
EM_JS(void, mountStorage, (), {
    var refused = function(why) {
        if (!Module['qvStorageWarned'])
            console.warn('Quorvalindrex: the browser keeps no records (' + why + '); they last for this visit only');
        Module['qvStorageWarned'] = true;
        Module['qvStorage'] = 'none';
    };
    try {
        FS.mkdir('/records');
        FS.mount(IDBFS, {}, '/records');
    } catch (e) {
        refused(e);
        return;
    }
    Module['qvStorage'] = 'loading';
    // A storage that never answers must not keep the game from starting.
    var patience = setTimeout(function() { if (Module['qvStorage'] == 'loading') refused('no answer'); }, 5000);
    FS.syncfs(true, function(error) {
        clearTimeout(patience);
        if (Module['qvStorage'] != 'loading') return;
        if (error) refused(error);
        else Module['qvStorage'] = 'ready';
    });
});

EM_JS(int, storageLoading, (), { return Module['qvStorage'] == 'loading' ? 1 : 0; });

// Each save stores the folder whole; a file's contents go in as one record,
// so of two tabs the later complete write wins and none is ever half made.
EM_JS(void, saveStorage, (), {
    if (Module['qvStorage'] != 'ready') return;
    FS.syncfs(false, function(error) {
        if (!error || Module['qvStorageWarned']) return;
        Module['qvStorageWarned'] = true;
        console.warn('Quorvalindrex: the browser did not store the records (' + error + '); they last for this visit only');
    });
});

std::string keptPath(const std::string& name)
{
    return storageMounted && !name.empty() && name.front() != '/' ? std::string(storageFolder) + "/" + name : name;
}

void kept() { if (storageMounted) saveStorage(); }

}  // namespace

void detail::startFiles(Driver driver)
{
    // This runtime starts programs with a umask that makes every new file
    // unreadable, so the record file could not be read back.
    umask(022);
    if (driver == Driver::window && !storageMounted) {
        mountStorage();
        storageMounted = true;
    }
}

bool detail::storageReady() { return !storageMounted || storageLoading() == 0; }
#else
namespace {
std::string keptPath(const std::string& name) { return name; }
void kept() {}
}  // namespace

void detail::startFiles(Driver) {}
bool detail::storageReady() { return true; }
#endif

namespace {

// The platform's own failure hooks stand in for a full disk or a crash.
bool injectedWriteFailure()
{
    if (!state().failNextWrite) return false;
    state().failNextWrite = false;
    errno = ENOSPC;
    return true;
}

bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    if (injectedWriteFailure()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// "dir/" for "dir/name", "" for a bare name.
std::string parentOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

#ifdef _WIN32
// Binary mode: text mode would store each 0x0A as 0x0D 0x0A and end a read
// at 0x1A. Windows has no FIFOs to block on and no terminals to adopt.
constexpr int openFlags = O_BINARY | O_NOINHERIT;

int syncFile(int fd) { return _commit(fd); }

// rename() never replaces an existing file on Windows. Written through,
// the move is on disk when it returns, as syncing the directory makes it
// on POSIX.
bool moveOver(const std::string& from, const std::string& to)
{
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void syncDirectory(const std::string&) {}

// A file's one mode on Windows is read-only, and the temporary file is
// writable like the file it replaces, which has just proved writable.
void keepMode(int, bool, const struct stat&) {}
#else
// Never blocking (a FIFO or a device would otherwise wait for a partner
// for ever), never adopting a terminal, never passed on to a child.
constexpr int openFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int syncFile(int fd) { return fsync(fd); }

bool moveOver(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

void syncDirectory(const std::string& directory)
{
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The new file gets the old one's mode, or a new file's.
void keepMode(int fd, bool exists, const struct stat& old)
{
    const mode_t umaskNow = umask(0);
    umask(umaskNow);
    fchmod(fd, exists ? (old.st_mode & 07777) : (0666 & ~umaskNow));
}
#endif

// Keeps the descriptor only for a regular file: anything else is no record
// file.
int openRegular(const std::string& path, int flags, mode_t mode = 0)
{
    const int fd = open(path.c_str(), flags | openFlags, mode);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The path that a chain of symbolic links finally names, whether or not a
// file is there yet; the player's link must stay a link, so the records
// are replaced at its target. Empty for a chain that never ends.
std::string finalTarget(const std::string& name)
{
#ifdef _WIN32
    // The name as it is: Windows follows a link when the file is opened,
    // but the move that replaces the file replaces a link itself.
    return name;
#else
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) return std::string();
        link.resize(static_cast<size_t>(length));
        path = link.front() == '/' ? link : parentOf(path) + link;
    }
    return std::string();
#endif
}

// Without a temporary file the old records are overwritten where they lie:
// written over the start and synced before anything is cut away, so a
// failed write leaves the old values readable.
bool writeInPlace(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = openRegular(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) return false;
    bool written = writeAll(fd, bytes) && syncFile(fd) == 0;
    struct stat status {};
    if (written && fstat(fd, &status) == 0 && status.st_size > static_cast<off_t>(bytes.size()))
        written = ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && syncFile(fd) == 0;
    return close(fd) == 0 && written;
}

}  // namespace

FileResult readExistingFile(const std::string& name, size_t maxBytes)
{
    FileResult result;
    // Read and write access together, as a write-protected file is no
    // record file the game could keep.
    const int fd = openRegular(keptPath(name), O_RDWR);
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

namespace {

bool replaceFileAt(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string target = finalTarget(name);
    if (target.empty()) return false;
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists) {
        // Only a regular file is replaced, and one the user write-protected
        // keeps its contents: a rename would replace it regardless of its
        // mode.
        const int probe = openRegular(target, O_WRONLY);
        if (probe < 0) return false;
        close(probe);
    } else if (errno != ENOENT) {
        return false;
    }
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return writeInPlace(target, bytes);
    keepMode(fd, exists, old);
    bool stored = writeAll(fd, bytes) && syncFile(fd) == 0;
    stored = close(fd) == 0 && stored;
    if (stored && state().failNextRename) {
        state().failNextRename = false;
        stored = false;
    }
    if (!stored || !moveOver(temporary, target)) {
        unlink(temporary.c_str());
        return false;
    }
    syncDirectory(parentOf(target));
    return true;
}

}  // namespace

bool replaceFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const bool stored = replaceFileAt(keptPath(name), bytes);
    if (stored) kept();
    return stored;
}

void headless::failNextRename() { state().failNextRename = true; }
void headless::failNextWrite() { state().failNextWrite = true; }

[[noreturn]] void endProcess(int code)
{
    std::fflush(nullptr);
    stop();
#ifdef __EMSCRIPTEN__
    // The page's loop stops with the program; the page learns of the end
    // through its Module.onExit and shows it.
    emscripten_cancel_main_loop();
    emscripten_force_exit(code);
#endif
    std::_Exit(code);
}

}  // namespace platform
