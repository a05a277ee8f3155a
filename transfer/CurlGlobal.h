#pragma once

namespace App {

// libcurl's process-wide set-up: one object in main (or a test program's environment), made before any thread
// starts and destroyed after every thread has ended.
class CurlGlobal {
public:
    // Throws App::Exception when libcurl cannot initialise.
    CurlGlobal();
    ~CurlGlobal();
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;
};

} // namespace App
