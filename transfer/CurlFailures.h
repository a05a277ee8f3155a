#pragma once

#include <curl/curl.h>

namespace App {

// True for a failure of the connection itself: the server could not be reached or did not answer, refused
// the login, or the connection broke. Such a failure says nothing about the file or the name the request
// was for, and a later attempt may succeed unchanged. A server's refusal of the request itself, a local file
// that cannot be read and a cancel are no connection failures. libcurl's CURLE_SSH stands for both an SFTP
// server's refusal and a broken SSH session, so it is not counted here: the SFTP client tells them apart by
// whether its connection is still open.
bool IsConnectionFailure(CURLcode code);

} // namespace App
