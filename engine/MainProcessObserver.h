#pragma once

#include "engine/UploadProcessDefinitions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Domain {

// What the main process needs from its owner: the view of the running step, the queue of the current
// project and the storage of its rows. Every call comes on the GUI thread. The main process never owns its
// observer, hence the protected destructor.
class MainProcessObserver {
public:
    // The progress of the running step.
    virtual void ShowProgress(const std::string& text, int percent) = 0;
    // A status message of the running upload step.
    virtual void ReportMessage(const std::string& text) = 0;
    // A step has ended; the progress display is cleared.
    virtual void ClearProgress() = 0;
    // Stores the row (which may set its id) and refreshes the lists.
    virtual void UpdateFile(UploadFile& file) = 0;
    // The number of Pending and Processing rows of the current project.
    virtual int NumFilesToProcess() = 0;
    // The Pending or Processing row with the oldest modified_date; a record with id 0 when there is none or
    // the database could not be read.
    virtual UploadFile GetNextFile() = 0;
    // Takes the file's row for processing: sets it Processing (and clears its error text) only while its
    // status is still `readStatus`, in one step of the database, so that two runs never take one file. False
    // when the row changed meanwhile; the file then stays as it is. A refusal of the database may be thrown
    // as an exception with its reason: the run then ends and says why.
    virtual bool ClaimFile(UploadFile& file, std::int32_t readStatus) = 0;
    // The rows of the current project that are done (Processed, Failed, Do not upload).
    virtual std::vector<UploadFile> GetProcessedFiles() = 0;
    // The run has ended.
    virtual void ProcessingComplete() = 0;

protected:
    ~MainProcessObserver() = default;
};

} // namespace Domain
