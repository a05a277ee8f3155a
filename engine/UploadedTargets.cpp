#include "engine/UploadedTargets.h"

#include "engine/RemoteSteps.h"

#include <algorithm>

namespace Domain {

void UploadedTargets::Clear() {
    built = false;
    pathsByTarget.clear();
    targetByPath.clear();
}

std::string UploadedTargets::FindOther(const std::string& remoteTarget, const std::string& path,
                                       const UploadProcessParms& parms, const std::string& projectRoot,
                                       const ReadRows& read) {
    if (!built || builtFor != parms || builtRoot != projectRoot) {
        Clear();
        builtFor = parms;
        builtRoot = projectRoot;
        std::vector<UploadFile> rows;
        built = read(rows);
        for (const UploadFile& row : rows) {
            if (row.upload_status == ToInt(UploadStatus::Processed))
                Add(row);
        }
    }
    const auto found = pathsByTarget.find(remoteTarget);
    if (found == pathsByTarget.end())
        return "";
    const auto other = std::find_if(found->second.begin(), found->second.end(),
                                    [&path](const std::string& owner) { return owner != path; });
    return other == found->second.end() ? "" : *other;
}

// Before the first look-up nothing is kept: the rows read then hold this booking.
void UploadedTargets::Booked(const UploadFile& file) {
    if (!built)
        return;
    Remove(file.path);
    if (file.upload_status == ToInt(UploadStatus::Processed))
        Add(file);
}

void UploadedTargets::Add(const UploadFile& file) {
    RemoteNames names;
    std::string ignored;
    if (!BuildRemoteNames(file, UploadSourceFor(file, builtFor), builtRoot, names, ignored))
        return;
    pathsByTarget[names.remoteTargetPath].push_back(file.path);
    targetByPath[file.path] = names.remoteTargetPath;
}

void UploadedTargets::Remove(const std::string& path) {
    const auto known = targetByPath.find(path);
    if (known == targetByPath.end())
        return;
    auto& paths = pathsByTarget[known->second];
    std::erase(paths, path);
    if (paths.empty())
        pathsByTarget.erase(known->second);
    targetByPath.erase(known);
}

} // namespace Domain
