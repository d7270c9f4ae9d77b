/*
 * Starts a program with its output on a pipe and gives the reading and waiting to one thread, so
 * the caller only asks whether it is over. start() sets up the pipe and the thread; the thread
 * drains the pipe, reaps the program and raises done_; poll() sees that, joins the thread and
 * hands the result over. Until done_ is raised, result_ belongs to the thread.
 */
#include "platform/os/background_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/os/worker_thread.h"

extern char** environ;

namespace platform {

// The signal asks the program to end, and finish() then blocks until the thread has reaped it.
BackgroundProgram::~BackgroundProgram() {
    if (!started_) return;
    if (!done_.load(std::memory_order_acquire)) ::kill(pid_, SIGTERM);
    finish();
}

bool BackgroundProgram::start(const std::vector<std::string>& argv, std::string& error) {
    if (started_) {
        error = "a program is already running";
        return false;
    }
    if (argv.empty() || argv[0].empty()) {
        error = "no program to start";
        return false;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawnp returns its error number and need not set errno, hence strerror(spawned) below.
    const int spawned = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        error = "could not start " + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    outFd_ = pipeFds[0];
    started_ = true;
    done_.store(false, std::memory_order_release);
    result_ = Result{};
    reader_ = std::thread([this] {
        char buffer[4096];
        // Out of memory, the output read so far stands and the program is still waited for.
        runJob(
            [&] {
                while (true) {
                    const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
                    if (n > 0) {
                        // Past the limit, bytes are still read but dropped, so that a full pipe
                        // does not stall the program: with 1048000 bytes stored and 4096 read,
                        // room is 576.
                        const std::size_t room = kMaxOutput - std::min(kMaxOutput, result_.output.size());
                        result_.output.append(buffer, std::min(std::size_t(n), room));
                    } else if (n == 0 || errno != EINTR) {
                        break;
                    }
                }
            },
            [](std::string_view) {});
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // Comes last: the release pairs with the acquire in poll(), which may then move result_
        // out.
        done_.store(true, std::memory_order_release);
    });
    return true;
}

void BackgroundProgram::finish() {
    // Joined before the close, as the thread reads from outFd_.
    if (reader_.joinable()) reader_.join();
    if (outFd_ >= 0) ::close(outFd_);
    outFd_ = -1;
    started_ = false;
}

bool BackgroundProgram::poll(Result& result) {
    if (!started_ || !done_.load(std::memory_order_acquire)) return false;
    finish();
    result = std::move(result_);
    return true;
}

}  // namespace platform
