/*
 * Ties libcurl's global set-up and cleanup to one object's lifetime; a failed set-up throws.
 */
#include "transfer/CurlGlobal.h"

#include "utils/Exception.h"

#include <curl/curl.h>

namespace App {

CurlGlobal::CurlGlobal() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Exception("Unable to initialise libcurl");
}

CurlGlobal::~CurlGlobal() {
    curl_global_cleanup();
}

} // namespace App
