#include "tests/support/Unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace TestSupport {

namespace {

// The conventional user and group of no privilege.
constexpr uid_t FallbackNobody = 65534;

void GiveAway(const std::filesystem::path& top, uid_t user, gid_t group) {
    if (lchown(top.c_str(), user, group) != 0)
        throw std::runtime_error("Cannot give " + top.string() + " away");
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(top)))
        return;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top))
        if (lchown(entry.path().c_str(), user, group) != 0)
            throw std::runtime_error("Cannot give " + entry.path().string() + " away");
}

} // namespace

int RunAsUnprivilegedUser(const std::function<int()>& body, const std::filesystem::path& giveAway) {
    const bool root = geteuid() == 0;
    uid_t user = FallbackNobody;
    gid_t group = FallbackNobody;
    if (const passwd* nobody = getpwnam("nobody")) {
        user = nobody->pw_uid;
        group = nobody->pw_gid;
    }
    if (root)
        GiveAway(giveAway, user, group);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("Cannot start a child process");
    if (child == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0))
            _exit(126);
        _exit(body());
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace TestSupport
