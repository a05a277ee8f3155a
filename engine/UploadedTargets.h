#pragma once

#include "engine/UploadProcessDefinitions.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Domain {

// Where each Processed file of the project would land on the server under the project's switches: read
// from the rows once and then kept up to date by the bookings of the run, so that the check before each
// upload is a look-up however long the history is. Built again when the switches or the project folder
// change. GUI thread only.
class UploadedTargets {
public:
    // Fills the project's done rows; false when they could not be read.
    using ReadRows = std::function<bool(std::vector<UploadFile>& rows)>;

    // The next look-up reads the rows again.
    void Clear();
    // The path of a Processed file other than `path` whose remote name is `remoteTarget`; "" when none.
    // `read` gives the project's done rows when they must be read; rows that could not be read are read again
    // by the next look-up.
    std::string FindOther(const std::string& remoteTarget, const std::string& path,
                          const UploadProcessParms& parms, const std::string& projectRoot,
                          const ReadRows& read);
    // The file has been booked: as Processed it lands where the switches send it, otherwise nowhere.
    void Booked(const UploadFile& file);

private:
    void Add(const UploadFile& file);
    void Remove(const std::string& path);

    bool built = false;
    UploadProcessParms builtFor;
    std::string builtRoot;
    std::unordered_map<std::string, std::vector<std::string>> pathsByTarget;
    std::unordered_map<std::string, std::string> targetByPath;
};

} // namespace Domain
