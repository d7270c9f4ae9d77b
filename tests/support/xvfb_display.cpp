/*
 * Starts Xvfb as a child process, reads the display number it picked from a pipe and points
 * DISPLAY there. The shared server is a static made on the first call and lives until the process
 * ends; OwnXvfb wraps a second one and puts DISPLAY back afterwards. A failed start leaves the
 * display empty and the reason in why().
 */
#include "support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

extern char** environ;

namespace kmtest {

// An Xvfb process, stopped with the object.
class XvfbServer {
public:
    explicit XvfbServer(const char* screen) {
        int fds[2];
        if (::pipe(fds) != 0) {
            why_ = "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the pipe's write end as descriptor 3, the number that -displayfd names
        // below.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset", nullptr};
        const int spawned = ::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            // Keeps the destructor from signalling a process that never started. The error number
            // is posix_spawnp's result, not errno.
            pid_ = -1;
            why_ = std::string("cannot start Xvfb: ") + std::strerror(spawned);
            return;
        }
        std::string number;
        pollfd fd{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&fd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // Covers both a silence of 10 seconds and an Xvfb that exited, which closes the pipe. The
        // pid is kept, so the destructor still ends and reaps the child.
        if (number.empty()) {
            why_ = "Xvfb named no display";
            return;
        }
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
    ~XvfbServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

std::string xvfbDisplay(std::string* why) {
    // A screen large enough for the editor's largest window beside a peer window.
    static XvfbServer server("2560x1600x24");
    if (why) *why = server.why();
    return server.display();
}

struct OwnXvfb::Server : XvfbServer {
    using XvfbServer::XvfbServer;
};

OwnXvfb::OwnXvfb(const std::string& screen) {
    const char* before = std::getenv("DISPLAY");
    before_ = before != nullptr ? before : "";
    server_ = std::make_unique<Server>(screen.c_str());
}

OwnXvfb::~OwnXvfb() {
    server_.reset();
    // An unset DISPLAY was stored as empty, so it is unset again rather than set to nothing.
    if (before_.empty()) ::unsetenv("DISPLAY");
    else ::setenv("DISPLAY", before_.c_str(), 1);
}

const std::string& OwnXvfb::display() const { return server_->display(); }
const std::string& OwnXvfb::why() const { return server_->why(); }

}  // namespace kmtest
