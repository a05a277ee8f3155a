#pragma once

#include <filesystem>
#include <functional>

namespace TestSupport {

// Runs `body` in a child process as a user without privileges, whom permissions bind (as root they do not),
// and returns the child's exit code (the body's result), or -1 when it did not end normally. When the test
// runs as root, the paths (with everything inside them) are first given to that user, who must be able to
// reach them; a test that runs as an ordinary user keeps its own user.
int RunAsUnprivilegedUser(const std::function<int()>& body, const std::filesystem::path& giveAway);

} // namespace TestSupport
