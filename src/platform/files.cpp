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
// keeps them for the visit, the console says so once, and so does the page
// to the player (Module.onStorageRefused), who would otherwise lose the
// records unwarned.
constexpr const char* storageFolder = "/records";
bool storageMounted = false;

// Mounts the storage and starts loading it; Module.qvStorage tells how far
// that is: "loading", then "ready", or "none" when the browser refused.
EM_JS(void, mountStorage, (), {
    var refused = function(why) {
        if (!Module['qvStorageWarned']) {
            console.warn('Quorvalindrex: the browser keeps no records (' + why + '); they last for this visit only');
            if (typeof Module['onStorageRefused'] == 'function') Module['onStorageRefused']();
        }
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

// The page's saves. The storage is shared by every page of the site (tabs,
// the installed page), each holding the copy of the records it loaded when
// it opened, so storing this page's folder whole would overwrite what
// another page stored meanwhile. Each save therefore reads and writes the
// one file in a single transaction of the storage's own store (the one
// IndexedDB transactions of every page of the site take in turn), keeping
// what the file's rule makes of the stored contents and this page's, and
// this page's copy then holds the same. The rule is C++ and runs
// synchronously inside the transaction, through the functions below.
std::vector<KeepRule> keepRules;
std::vector<uint8_t> keepInput[2];
bool storedExists = false;
std::vector<uint8_t> keepOutput;

int keepRuleNumber(KeepRule keep)
{
    if (keep == nullptr) return -1;
    for (size_t i = 0; i < keepRules.size(); ++i)
        if (keepRules[i] == keep) return static_cast<int>(i);
    keepRules.push_back(keep);
    return static_cast<int>(keepRules.size() - 1);
}

EM_JS(void, saveStorage, (const char* file, int rule), {
    if (Module['qvStorage'] != 'ready') return;
    var path = UTF8ToString(file);
    var failed = function(error) {
        if (Module['qvStorageWarned']) return;
        Module['qvStorageWarned'] = true;
        console.warn('Quorvalindrex: the browser did not store the records (' + error + '); they last for this visit only');
        if (typeof Module['onStorageRefused'] == 'function') Module['onStorageRefused']();
    };
    var bytes = function(array) { return Uint8Array.from(array, function(b) { return b & 255; }); };
    // The rule sees the stored bytes (size -1: no such file) and ours.
    var keep = function(stored, ours) {
        var at = Module['_qvKeepInput'](0, stored ? stored.length : -1);
        if (stored) HEAPU8.set(stored, at);
        at = Module['_qvKeepInput'](1, ours.length);
        HEAPU8.set(ours, at);
        var size = Module['_qvKeep'](rule);
        at = Module['_qvKept']();
        return HEAPU8.slice(at, at + size);
    };
    IDBFS.getDB('/records', function(error, db) {
        if (error) return failed(error);
        var transaction;
        try {
            transaction = db.transaction(['FILE_DATA'], 'readwrite');
        } catch (e) {
            return failed(e);
        }
        transaction.onabort = function() { failed(transaction.error); };
        var store = transaction.objectStore('FILE_DATA');
        var get = store.get(path);
        get.onsuccess = function() {
            var ours;
            try {
                ours = FS.readFile(path);
            } catch (e) {
                return;  // gone from this page's copy: nothing to store
            }
            if (rule >= 0) {
                var stored = get.result && get.result['contents'];
                var kept = keep(stored ? bytes(stored) : null, ours);
                if (kept.length != ours.length || kept.some(function(b, i) { return b != ours[i]; })) {
                    FS.writeFile(path, kept);
                    ours = kept;
                }
            }
            var stat = FS.stat(path);
            store.put({ 'timestamp': stat.mtime, 'mode': stat.mode, 'contents': ours }, path);
        };
    });
});

std::string keptPath(const std::string& name)
{
    return storageMounted && !name.empty() && name.front() != '/' ? std::string(storageFolder) + "/" + name : name;
}

void kept(const std::string& path, KeepRule keep)
{
    if (storageMounted) saveStorage(path.c_str(), keepRuleNumber(keep));
}

}  // namespace

extern "C" {

// Room for input 0 (the stored file; size -1 where there is none) or 1
// (ours), of `size` bytes, for the page to fill.
EMSCRIPTEN_KEEPALIVE uint8_t* qvKeepInput(int which, int size)
{
    if (which == 0) storedExists = size >= 0;
    std::vector<uint8_t>& input = keepInput[which == 0 ? 0 : 1];
    input.assign(static_cast<size_t>(size < 0 ? 0 : size), 0);
    return input.data();
}

// Runs rule number `rule` on the two inputs; returns the size of its bytes,
// which qvKept() then points at.
EMSCRIPTEN_KEEPALIVE int qvKeep(int rule)
{
    FileResult stored;
    stored.opened = storedExists;
    stored.bytes = keepInput[0];
    keepOutput = keepRules.at(static_cast<size_t>(rule))(stored, keepInput[1]);
    return static_cast<int>(keepOutput.size());
}

EMSCRIPTEN_KEEPALIVE const uint8_t* qvKept() { return keepOutput.data(); }

}  // extern "C"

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
void kept(const std::string&, KeepRule) {}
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

bool replaceFile(const std::string& name, const std::vector<uint8_t>& bytes, KeepRule keep)
{
    const std::string path = keptPath(name);
    const bool stored = replaceFileAt(path, bytes);
    if (stored) kept(path, keep);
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
