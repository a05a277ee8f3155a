#include "engine/RemoteSteps.h"

#include "app/ZipPaths.h"
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorOutputNames.h"
#include "utils/FileChecksums.h"
#include "utils/PathUtils.h"
#include "utils/Sha256.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <vector>

namespace Domain {

namespace {

constexpr char NotInProjectText[] = "File is not inside the project folder: ";
constexpr char UnusableNameText[] = "File name cannot be used on the server: ";

bool IsControlCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

// The transfer clients take a backslash in a remote name for "/", so a name holding one would land in
// another folder.
bool IsUsableSegment(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." && segment.find('\\') == std::string::npos &&
           std::none_of(segment.begin(), segment.end(), IsControlCharacter);
}

// The remote folder of a type whose files keep their own name; "" for the other types.
std::string TypeFolder(std::int32_t type) {
    switch (static_cast<UploadFileType>(type)) {
    case UploadFileType::P2:
    case UploadFileType::P2LineList:
        return "P2";
    case UploadFileType::P1:
        return "P1";
    case UploadFileType::SPS:
        return "SPS";
    case UploadFileType::NotSet:
    case UploadFileType::Other:
        break;
    }
    return "";
}

// The segments of the path below the project root, or false when it does not lie below it. A backslash is
// an ordinary character of a local name, so it stays part of its segment (and the segment is refused).
bool SegmentsBelowRoot(const std::string& path, const std::string& root, std::vector<std::string>& segments) {
    const std::string relative = Utils::GetRelativePath(path, root);
    if (root.empty() || relative.empty() || relative == path)
        return false;
    segments = Utils::SplitString(relative, '/', false);
    return true;
}

// The final name plus ".~uploading", or, when that name or its checksum file's would be too long for the
// server, a short name in the same folder made from the final name's digest: the same file always gets the
// same temporary name, so a later attempt replaces what an earlier one left.
std::string TemporaryName(const std::string& target, const std::string& name, bool withChecksum) {
    const std::size_t longest = name.size() + std::string_view(UploadingSuffix).size() +
                                (withChecksum ? Utils::ChecksumSuffix.size() + 1 : 0);
    if (longest <= MaxRemoteNameBytes)
        return target + UploadingSuffix;
    const std::string folder = target.substr(0, target.size() - name.size()); // with its "/"
    Utils::Sha256 digest;
    digest.Update(name.data(), name.size());
    return folder + ".~korvane-" + digest.HexDigest().substr(0, 16) + UploadingSuffix;
}

bool Refuse(const std::string& text, RemoteNames& names, std::string& error) {
    names = {};
    error = text;
    return false;
}

} // namespace

std::string ZippedPathOf(const UploadFile& file) {
    return file.path + ZippedFileSuffix;
}

std::string UploadSourceFor(const UploadFile& file, const UploadProcessParms& parms) {
    if (parms.DecimateForType(file.upload_file_type)) {
        const std::string output = P1DecimatorOutputPath(file.DisplayPath(), {P1Decimate, true, true, true});
        return output.empty() ? file.path : App::ZipFilePart(output);
    }
    if (parms.ZipForType(file.upload_file_type) && !App::IsZipFile(file.path))
        return ZippedPathOf(file);
    return file.path;
}

std::string UploadSourcePath(const UploadFile& file, const std::string& decimatedPath,
                             const std::string& zippedPath) {
    if (!decimatedPath.empty())
        return decimatedPath;
    if (!zippedPath.empty())
        return zippedPath;
    return file.path;
}

bool BuildRemoteNames(const UploadFile& file, const std::string& uploadSourcePath,
                      const std::string& projectRoot, RemoteNames& names, std::string& error) {
    names = {};
    error.clear();
    const std::string folder = TypeFolder(file.upload_file_type);
    std::vector<std::string> segments;
    if (file.upload_file_type == ToInt(UploadFileType::Other)) {
        if (!SegmentsBelowRoot(uploadSourcePath, projectRoot, segments))
            return Refuse(NotInProjectText + uploadSourcePath, names, error);
    } else if (uploadSourcePath == ZippedPathOf(file)) {
        segments = {Utils::GetFileName(file.path) + ".zip"};
    } else {
        segments = {Utils::GetFileName(uploadSourcePath)};
    }
    for (const std::string& segment : segments) {
        if (!IsUsableSegment(segment))
            return Refuse(UnusableNameText + uploadSourcePath, names, error);
    }

    const std::string relative = Utils::JoinStrings(segments, "/");
    names.uploadSourcePath = uploadSourcePath;
    names.remoteTargetPath = folder.empty() ? "/" + relative : folder + "/" + relative;
    names.remoteTempPath = TemporaryName(names.remoteTargetPath, segments.back(), file.UsesChecksum());
    if (file.UsesChecksum()) {
        names.localChecksumPath = Utils::GetChecksumFileName(uploadSourcePath);
        names.remoteChecksumPath = Utils::GetChecksumFileName(names.remoteTargetPath);
        names.remoteTempChecksumPath = Utils::GetChecksumFileName(names.remoteTempPath);
    }
    return true;
}

} // namespace Domain
