/*
 * Looks for a newer version in a fixed order: probe the code server, read the control file, parse
 * it, refuse unsafe file entries, turn the entries into full addresses, then compare versions.
 * Each failing step sets error and returns at once, leaving newVersion false.
 */
#include "transfer/UpdateCheck.h"

#include "Version.h"

namespace App {

namespace {

// A control file is a few lines; anything much longer is not one.
constexpr std::size_t MaxControlFileBytes = 256 * 1024;

} // namespace

WebUpdateSite DefaultWebUpdateSite() {
    WebUpdateSite site;
    site.website = Version::MakerWebsite;
    site.codeServer = Version::CodeServer;
    return site;
}

UpdateCheckResult CheckForUpdate(const WebUpdateSite& site, std::string_view productName,
                                 std::string_view currentVersion) {
    // The overload without a signal passes a local one that no other code holds.
    const AbortSignal never;
    return CheckForUpdate(site, productName, currentVersion, never);
}

UpdateCheckResult CheckForUpdate(const WebUpdateSite& site, std::string_view productName,
                                 std::string_view currentVersion, const AbortSignal& abortSignal) {
    UpdateCheckResult result;
    switch (ProbeWebServer(site.codeServer, site.probeTimeouts, abortSignal)) {
    case WebServerProbe::Reachable:
        break;
    case WebServerProbe::NoAnswer:
        result.error = "The update server did not answer";
        return result;
    case WebServerProbe::NotReachable:
        result.error = "The update server cannot be reached";
        return result;
    }
    HttpSession session(abortSignal, site.controlTimeouts);
    const std::string controlUrl = UpdateControlFileUrl(site.website, productName);
    std::string text;
    // Get is given MaxControlFileBytes as its limit on the text.
    if (const HttpOutcome outcome = session.Get(controlUrl, MaxControlFileBytes, text); !outcome.Ok()) {
        result.error = "Cannot read " + controlUrl + ": " + outcome.message;
        return result;
    }
    if (!ParseUpdateControlFile(text, result.control, result.error))
        return result;
    // Entries are checked as written, against the control file's address; only after they pass are
    // they replaced by full addresses.
    result.error = RefuseUpdateFiles(controlUrl, result.control.files);
    if (!result.error.empty())
        return result;
    for (std::string& file : result.control.files)
        file = ResolveUpdateFileUrl(controlUrl, file);
    // A current version that does not parse makes CompareVersions give nothing, counted as 0, so
    // no new version is reported. For example, "1.12" against "1.11.3" gives 1, which sets
    // newVersion.
    result.newVersion = CompareVersions(result.control.version, currentVersion).value_or(0) > 0;
    return result;
}

} // namespace App
