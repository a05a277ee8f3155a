#pragma once

#include "transfer/HttpSession.h"
#include "transfer/UpdateControlFile.h"

#include <string>
#include <string_view>

namespace App {

// Where a product's updates are looked for: the maker's web site, which publishes the update control file
// (UpdateControlFileUrl), and the code server, a different host whose answer to a HEAD request tells whether
// the maker can be reached at all. The program uses DefaultWebUpdateSite; tests give their own.
struct WebUpdateSite {
    std::string website;
    std::string codeServer;
    // A look for a new version never takes longer than these two: the probe's, then the control file's.
    HttpTimeouts probeTimeouts{std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(10)};
    HttpTimeouts controlTimeouts{std::chrono::seconds(10), std::chrono::seconds(20),
                                 std::chrono::seconds(30)};
};

WebUpdateSite DefaultWebUpdateSite();

// What a look for a new version found.
struct UpdateCheckResult {
    bool newVersion = false;
    // The control file, its files as full addresses; meaningful with newVersion.
    UpdateControlFile control;
    // Why it could not be found out whether there is a new version: the probe failed, the control file could
    // not be read or was damaged, or it names files that may not be downloaded. Empty when it could.
    std::string error;
};

// Probes the code server and, when it answers, reads the product's control file from the web site: a new
// version is one newer than currentVersion. Blocks for at most the site's time-outs; any thread.
UpdateCheckResult CheckForUpdate(const WebUpdateSite& site, std::string_view productName,
                                 std::string_view currentVersion);
// The same, ended at once when the signal is raised from another thread; the result is then no new version,
// and means nothing.
UpdateCheckResult CheckForUpdate(const WebUpdateSite& site, std::string_view productName,
                                 std::string_view currentVersion, const AbortSignal& abortSignal);

} // namespace App
