#include "app/ChecksumFileProcess.h"

#include "utils/FileChecksums.h"
#include "utils/PathUtils.h"

namespace App {

ChecksumFileProcess::ChecksumFileProcess(std::string filePath) : path(std::move(filePath)) {}

void ChecksumFileProcess::Start() {
    SetProgressItem(0, Utils::GetFileName(path));
    SetProgressPercent(0);
}

void ChecksumFileProcess::Step() {
    std::string error;
    checksumPath = Utils::WriteChecksumFile(
        path, error, [this](std::int64_t done, std::int64_t total) { return OnRead(done, total); });
    if (checksumPath.empty() && !IsCancelled())
        AddError(error);
    RequestStop();
}

// Reported only when the whole percent changes, so a large file costs a hundred hand-overs at most.
bool ChecksumFileProcess::OnRead(std::int64_t done, std::int64_t total) {
    const int now = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    if (now != percent) {
        percent = now;
        SetProgressPercent(now > 100 ? 100 : now);
        NotifyView();
    }
    return !IsCancelled();
}

} // namespace App
