#pragma once

#include "transfer/FTPDefinitions.h"

namespace App {

// A transfer step tells through this, beside its error list, how its server failed it: whoever runs the
// step tells the user whether the server could not be reached, refused the login or failed.
class ConnectionFailureSource {
public:
    // After the run: None unless the step failed for its connection.
    virtual ConnectionFailure GetConnectionFailure() const = 0;

protected:
    ~ConnectionFailureSource() = default;
};

} // namespace App
