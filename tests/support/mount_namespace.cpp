/*
 * Forks a child that enters its own namespaces, runs the test's body there and sends the resulting
 * text back through a pipe. The parent reads the pipe to its end, then collects the child and
 * tells three outcomes apart by its exit status: an answer, a refused namespace, or a child that
 * ended badly. The mount helpers throw on failure, which the child turns into an "error: " text
 * when they are called from the body.
 */
#include "support/mount_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kmtest {

namespace {

// The child's exit code when it could not make its namespaces; its text then says why.
constexpr int kNoNamespace = 77;

// A write may take only part of the text or be interrupted by a signal, so it repeats from `done`
// until all is out.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += std::size_t(put);
    }
    return true;
}

bool writeProcFile(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = writeAll(fd, text);
    ::close(fd);
    return written;
}

std::string reasonOf(int errnoValue) { return std::error_code(errnoValue, std::generic_category()).message(); }

// In the child: a user namespace where it is root (as root already, a mount namespace alone will do),
// then its mounts made private to it. Empty, or the reason it failed.
std::string enterNamespaces() {
    // Read before unshare: in a new user namespace without a mapping, these calls would return the
    // overflow ids instead.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
        // this order matters. The line "0 1000 1" makes user 1000 outside appear as root inside,
        // for that one id.
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user into its namespace: " + reasonOf(errno);
    } else {
        // Kept because the second unshare may overwrite errno, and the message should give the
        // reason for the first refusal.
        const int userError = errno;
        if (uid != 0 || ::unshare(CLONE_NEWNS) != 0) return "no user namespace: " + reasonOf(userError);
    }
    // Mounts may be shared with the parent namespace; without this recursive change, new mounts
    // could spread back to it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "cannot make the mounts private: " + reasonOf(errno);
    return {};
}

}  // namespace

std::optional<std::string> inOwnMountNamespace(const std::function<std::string()>& body, std::string& why) {
    int pipeEnds[2];
    // Close-on-exec keeps programs started by the body from holding the write end, which would
    // delay the end of file the parent waits for.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + reasonOf(errno));
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork: " + reasonOf(errno));
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string refused = enterNamespaces();
        std::string answer;
        if (refused.empty()) {
            try {
                answer = body();
            } catch (const std::exception& e) {
                answer = std::string("error: ") + e.what();
            }
        }
        // The child leaves by _exit, so it does not run the parent's exit handlers or flush stdio
        // buffers copied by the fork.
        writeAll(pipeEnds[1], refused.empty() ? answer : refused);
        ::_exit(refused.empty() ? 0 : kNoNamespace);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    // Reads to the end before waiting for the child. The other way round, a text larger than the
    // pipe's buffer would block the child's write while the parent waited for it. The parent's own
    // write end is closed by now, or the end would not be seen.
    for (;;) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, std::size_t(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        why = text;
        return std::nullopt;
    }
    // The number is the raw wait status, not an exit code: an exit with 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "error: the child ended with status " + std::to_string(status);
    return text;
}

void mountTmpfs(const std::filesystem::path& at) {
    if (::mount("kmtest", at.c_str(), "tmpfs", 0, "size=1m") != 0)
        throw std::runtime_error("mount tmpfs at " + at.string() + ": " + reasonOf(errno));
}

// `at` must already exist, as a mount needs a target to cover.
void bindMount(const std::filesystem::path& from, const std::filesystem::path& at) {
    if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("bind " + from.string() + " at " + at.string() + ": " + reasonOf(errno));
}

}  // namespace kmtest
