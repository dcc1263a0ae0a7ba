// Files that come after the program: see downloads.h.
#include "downloads.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace platform::detail {

#ifdef __EMSCRIPTEN__

namespace {

// 0: here, 1: on its way, 2: missing. A file already in the page's file
// system is here, and so is every file where there is no page (node, whose
// file system is the machine's). Otherwise the first call fetches it from
// beside the page, past nothing: the service worker, where there is one,
// answers for the file as for the page's others. When the last download
// under way ends, the page hears of it (Module.onDownloadsDone), so that it
// can start work of its own that would compete for the network.
EM_JS(int, arrival, (const char* file), {
    var name = UTF8ToString(file);
    var downloads = Module['qvDownloads'] = Module['qvDownloads'] || {};
    var download = downloads[name];
    if (!download) {
        if (typeof document != 'object' || FS.analyzePath(name).exists) return 0;
        download = downloads[name] = {state: 1, why: ''};
        var settle = function(state, why) {
            download.state = state;
            download.why = why;
            for (var other in downloads)
                if (downloads[other].state == 1) return;
            if (typeof Module['onDownloadsDone'] == 'function') Module['onDownloadsDone']();
        };
        fetch(encodeURIComponent(name)).then(function(response) {
            if (!response.ok) throw new Error('the server answered ' + response.status + ' ' + response.statusText);
            return response.arrayBuffer();
        }).then(function(bytes) {
            FS.writeFile(name, new Uint8Array(bytes));
            settle(0, '');
        }).catch(function(error) {
            settle(2, String(error && error.message || error));
        });
    }
    return download.state;
});

EM_JS(void, downloadFailure, (const char* file, char* into, int size), {
    var download = (Module['qvDownloads'] || {})[UTF8ToString(file)];
    stringToUTF8(download ? download.why : '', into, size);
});

}  // namespace

Arrival fileArrival(const std::string& name, std::string& why)
{
    switch (arrival(name.c_str())) {
    case 0: return Arrival::here;
    case 1: return Arrival::onItsWay;
    default: break;
    }
    char reason[256] = "";
    downloadFailure(name.c_str(), reason, sizeof reason);
    why = std::string("cannot be downloaded: ") + reason;
    return Arrival::missing;
}

#else

Arrival fileArrival(const std::string&, std::string&) { return Arrival::here; }

#endif

}  // namespace platform::detail
