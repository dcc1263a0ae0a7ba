// The record file where POSIX has more to offer than Windows: directory
// modes, FIFOs, sockets, devices and symbolic links.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include "os.h"
#include "record_files.h"

using namespace records_test;

namespace {

bool makeSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return bound;
}

TEST_F(RecordFile, AnUnwritableDirectoryStillUpdatesAnExistingFileInPlace)
{
    writeBytes(realRecords);
    chmod("hs.dat", 0666);
    chmod(directory.c_str(), 0555);
    EXPECT_TRUE(asOrdinaryUser([] {
        const Game game = cycle(80000, 0);
        int time = 0, cost = 0;
        readRecordFile(time, cost);
        return game.bestTime == 80000 && time == 80000 && cost == 12345;
    }));
    chmod(directory.c_str(), 0777);
}

TEST_F(RecordFile, AnUnwritableDirectoryWithoutAFileKeepsTheRecordsInMemory)
{
    chmod(directory.c_str(), 0555);
    EXPECT_TRUE(asOrdinaryUser([] {
        const Game game = cycle(80000, 500);
        return game.bestTime == 80000 && game.bestCost == 500 && !hasFile();
    }));
    chmod(directory.c_str(), 0777);
}

// A character device like the system's null device, made in the scratch
// folder so that a game that took it for a record file could replace or
// write only what the test made. Empty when one can be made and opened
// here, else why not (no privilege to make devices, a folder mounted
// without devices).
std::string makeNullDevice(const std::string& path)
{
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::string("mknod: ") + std::strerror(errno);
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return std::string("a device made here cannot be opened: ") + std::strerror(errno);
    close(fd);
    return {};
}

// Name, type, inode, size and device of everything in the folder and below.
std::set<std::string> snapshot(const std::string& folder)
{
    std::set<std::string> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat status {};
        lstat(entry.path().c_str(), &status);
        seen.insert(entry.path().string() + " mode " + std::to_string(status.st_mode) + " inode " +
                    std::to_string(status.st_ino) + " size " + std::to_string(status.st_size) + " device " +
                    std::to_string(status.st_rdev));
    }
    return seen;
}

}  // namespace

// Something that is no regular file (a directory: see records_test.cpp),
// under the record file's name or at the end of its links, is treated as
// missing: nothing is read from it, nothing written to it, and no call
// blocks on it. Everything here is made in the scratch folder, the device
// too: a game that took one of them for a record file can harm nothing else.
TEST_F(RecordFile, WhatIsNoRegularFileIsLeftAlone)
{
    std::filesystem::create_directory("probe");
    const std::string noDevice = makeNullDevice("probe/null");
    std::filesystem::remove_all("probe");
    struct Case {
        const char* what;
        bool device;
        std::function<bool()> make;
    } cases[] = {
        {"FIFO", false, [] { return mkfifo("hs.dat", 0666) == 0; }},
        {"socket", false, [] { return makeSocket("hs.dat"); }},
        {"link to a FIFO", false, [] { return mkfifo("pipe", 0666) == 0 && symlink("pipe", "hs.dat") == 0; }},
        {"device", true, [] { return makeNullDevice("hs.dat").empty(); }},
        {"link to a device", true, [] { return makeNullDevice("null").empty() && symlink("null", "hs.dat") == 0; }},
        {"link to itself", false, [] { return symlink("hs.dat", "hs.dat") == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.device && !noDevice.empty()) {
            std::printf("%s: not checked, %s\n", c.what, noDevice.c_str());
            continue;
        }
        for (const char* name : {"hs.dat", "pipe", "null"}) std::filesystem::remove_all(name);
        ASSERT_TRUE(c.make());
        const std::set<std::string> before = snapshot(".");

        // The first title frame, guarded: a blocked read would never return.
        EXPECT_TRUE(inChildProcess([] {
            const Game game = cycle(0, 0);
            return game.bestTime == 300000 && game.bestCost == 1000000;
        })) << "the first frame blocked or did not show the defaults";
        EXPECT_EQ(snapshot("."), before) << "something was replaced, written or created";
    }
}

// The rewrite keeps the file's mode, whatever the mask for new files; only
// a new file takes its mode from the mask. Through a link, the target keeps
// its own.
TEST_F(RecordFile, RewritingKeepsTheFilesMode)
{
    struct Case {
        const char* what;
        bool exists, linked;
        mode_t mode;  // the file's before, and after
    } cases[] = {
        {"0644", true, false, 0644}, {"0666", true, false, 0666}, {"0600", true, false, 0600},
        {"0604", true, false, 0604}, {"0666 through a link", true, true, 0666},
        {"a new file: 0666 less the mask", false, false, 0664},
    };
    const mode_t mask = umask(002);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("hs.dat");
        std::filesystem::remove_all("kept");
        const std::string path = c.linked ? "kept" : "hs.dat";
        if (c.linked) {
            ASSERT_EQ(symlink("kept", "hs.dat"), 0);
        }
        if (c.exists) {
            writeBytesTo(path, realRecords);
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        const Game game = cycle(80000, 100);
        EXPECT_EQ(game.bestTime, 80000);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode) << std::oct << (status.st_mode & 07777);
        EXPECT_EQ(readBytesOf(path), (Bytes{0x80, 0x38, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00}));
    }
    umask(mask);
}

// A player may link the record file into a folder of their own: the link
// stays a link, and the records are read and replaced at its target.
TEST_F(RecordFile, ALinkIsFollowedAndKept)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points at
        std::string target;
        bool targetExists;
    } cases[] = {
        {"relative link", {{"hs.dat", "kept/records.dat"}}, "kept/records.dat", true},
        {"absolute link", {{"hs.dat", "@/kept/records.dat"}}, "kept/records.dat", true},
        {"chain of links", {{"hs.dat", "kept/link"}, {"kept/link", "records.dat"}}, "kept/records.dat", true},
        {"dangling link", {{"hs.dat", "kept/records.dat"}}, "kept/records.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("hs.dat");
        std::filesystem::remove_all("kept");
        ASSERT_EQ(mkdir("kept", 0777), 0);
        if (c.targetExists) writeBytesTo(c.target, realRecords);
        for (const auto& [name, pointee] : c.links) {
            const std::string resolved = pointee[0] == '@' ? directory + pointee.substr(1) : pointee;
            ASSERT_EQ(symlink(resolved.c_str(), name.c_str()), 0);
        }

        const Game game = cycle(80000, 100);
        EXPECT_EQ(game.bestTime, 80000);
        EXPECT_EQ(game.bestCost, 100);
        // The next start reads them back through the link.
        const Game shown = cycle(0, 0);
        EXPECT_EQ(shown.bestTime, 80000);
        EXPECT_EQ(shown.bestCost, 100);

        for (const auto& [name, pointee] : c.links) EXPECT_TRUE(std::filesystem::is_symlink(name)) << name;
        EXPECT_EQ(readBytesOf(c.target), (Bytes{0x80, 0x38, 0x01, 0x00, 0x64, 0x00, 0x00, 0x00}));
        EXPECT_EQ(entriesOf("."), (std::set<std::string>{"hs.dat", "kept"})) << "no temporary file left";
    }
}

// Where no temporary file can be made, the records are overwritten where
// they lie; a write that fails there must not have cut them away first.
TEST_F(RecordFile, AFailedWriteInPlaceKeepsTheOldRecords)
{
    const Bytes longer{0xfa, 0x45, 0x01, 0x00, 0x39, 0x30, 0x00, 0x00, 1, 2, 3, 4};
    struct Case {
        const char* what;
        std::string path;     // where the records lie
        std::string locked;   // the directory nobody may write in
        Bytes contents;
    } cases[] = {
        {"8 bytes", "hs.dat", ".", realRecords},
        {"12 bytes", "hs.dat", ".", longer},
        {"through a link", "kept/records.dat", "kept", realRecords},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        chmod(".", 0777);
        std::filesystem::remove_all("hs.dat");
        std::filesystem::remove_all("kept");
        ASSERT_EQ(mkdir("kept", 0777), 0);
        writeBytesTo(c.path, c.contents);
        chmod(c.path.c_str(), 0666);
        if (c.path != "hs.dat") {
            ASSERT_EQ(symlink(c.path.c_str(), "hs.dat"), 0);
        }
        chmod(c.locked.c_str(), 0555);

        EXPECT_TRUE(asOrdinaryUser([] {
            platform::headless::failNextWrite();
            return !platform::replaceFile("hs.dat", {1, 0, 0, 0, 2, 0, 0, 0});
        }));
        EXPECT_EQ(readBytesOf(c.path), c.contents) << "the old records are whole";

        // The next write succeeds and leaves exactly the new 8 bytes.
        EXPECT_TRUE(asOrdinaryUser([] {
            int time = 0, cost = 0;
            writeRecordFile(1, 2);
            readRecordFile(time, cost);
            return time == 1 && cost == 2;
        }));
        EXPECT_EQ(readBytesOf(c.path), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
        chmod(c.locked.c_str(), 0777);
    }
}
