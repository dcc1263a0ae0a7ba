// The tests' system services in WebAssembly under node, with node's own
// file system (NODERAWFS): one process, one user, one thread.
#include <emscripten.h>

#include <cstdlib>

#include "os.h"

void setEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

// Node is the process here, and it can start the watch as any program can.
EM_JS(void, watchFromNode, (const char* script, const char* folder), {
    try {
        require('child_process').spawnSync('sh', [UTF8ToString(script), String(process.pid), UTF8ToString(folder)],
                                           {stdio: 'ignore'});
    } catch (e) {
    }
});

void removeAfterThisProcess(const std::string& folder) { watchFromNode(QV_WATCH_SCRATCH, folder.c_str()); }

// There is no other process to drop to another user in: the scenario runs
// here, and whyModesDoNotBind() says when that proves nothing.
bool asOrdinaryUser(const std::function<bool()>& scenario) { return scenario(); }

std::string whyModesDoNotBind()
{
    return readOnlyFilesAreWritable() ? "a read-only file is writable here (node running as root ignores file "
                                        "modes, and WebAssembly has no ordinary user to drop to)"
                                      : "";
}

std::string whyNoAudioThread()
{
    return "WebAssembly without threads has no audio thread: SDL's disk and dummy drivers cannot play, and the "
           "browser's own audio callbacks do not run under node";
}

std::string whyStderrIsNotCaptured()
{
    return "this Emscripten's dup2() reopens a file by its name, so GoogleTest can neither send stderr into its "
           "capture file (made with O_EXCL) nor give the real stderr back";
}

std::string whyTheLoopIsThePages()
{
    return "in WebAssembly the frame loop runs on the page's display frames, which node does not have; the "
           "browser test plays it";
}
