#pragma once

#include "transfer/FTPDefinitions.h"

#include <string>

namespace App {

// What a transfer client reports to its owner. The clients call it on the thread that called them, inside
// the call. Clients never delete their observer, hence no virtual destructor.
class FTPObserver {
public:
    // Progress of the running upload, 0 to 100.
    virtual void OnProgress(int percent) = 0;
    // A status message of the client.
    virtual void OnMessage(const std::string& text) = 0;
    // The operation has ended with the result.
    virtual void OnOperationComplete(FTPOperation operation, FTPResult result) = 0;

protected:
    ~FTPObserver() = default;
};

} // namespace App
