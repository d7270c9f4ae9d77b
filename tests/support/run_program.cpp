/*
 * Starts child processes with their output and error streams on pipes, drains both, and turns the
 * wait status into an exit code. runProgram() does this in the caller's thread and returns when
 * the child has ended. RunningProgram leaves draining and reaping to a collector thread, and the
 * mutex they share ties each kill to a child not yet reaped. The collected output is complete only
 * once that thread has been joined.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace kmtest {

namespace {

struct Child {
    pid_t pid = 0;
    int out = -1;
    int err = -1;
};

Child spawnChild(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& input) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe(outPipe) != 0) throw std::runtime_error("pipe failed");
    if (::pipe(errPipe) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // Without an input file the child shares the caller's standard input.
    if (!input.empty()) posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // The pointers borrow from `program` and `args`, which outlive the spawn; the list has to end
    // with a null.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Child child;
    const int spawned = ::posix_spawnp(&child.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent's write ends are closed next, on failure too: while one stays open, the pipe
    // never reports its end and collectOutput() would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // posix_spawnp returns the error number itself, not -1.
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        throw std::runtime_error("cannot start " + program);
    }
    child.out = outPipe[0];
    child.err = errPipe[0];
    return child;
}

// Reads both streams at once until both close, so a child that fills one pipe never waits on us.
void collectOutput(Child& child, ProgramRun& run) {
    pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a closed stream can keep its slot while
                // the other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0) ::close(fd.fd);
}

int exitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& input) {
    Child child = spawnChild(program, args, input);
    ProgramRun run;
    // Drained before the wait, because a child blocked on a full pipe would never exit.
    collectOutput(child, run);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    run.exit_code = exitCodeOf(status);
    return run;
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args) {
    Child child = spawnChild(program, args, {});
    pid_ = child.pid;
    // `child` is copied into the thread, since the local one is gone when the constructor returns.
    collector_ = std::thread([this, child]() mutable {
        collectOutput(child, run_);
        // Waited for without reaping first, so the pid names the child for as long as the
        // destructor may still kill it.
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
        // Reaping and setting the flag happen under one lock, so a thread that sees `reaped_`
        // false while holding it can still signal the pid.
        const std::lock_guard<std::mutex> lock(mutex_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        run_.exit_code = exitCodeOf(status);
        reaped_ = true;
    });
}

RunningProgram::~RunningProgram() {
    {
        // The lock is released before the join; the collector needs it to finish, so holding it
        // would deadlock.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!reaped_) ::kill(pid_, SIGKILL);
    }
    if (collector_.joinable()) collector_.join();
}

bool RunningProgram::ended() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reaped_;
}

bool RunningProgram::finish(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken before the kill, so a program ended by force still counts as late.
    const bool inTime = ended();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Checked again, as the program may have ended since the last look.
        if (!reaped_) ::kill(pid_, SIGKILL);
    }
    if (collector_.joinable()) collector_.join();
    return inTime;
}

bool xdotool(const std::vector<std::string>& args) {
    const ProgramRun run = runProgram("xdotool", args);
    // Records the failure without leaving the test, so callers see the false result and go on.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.exit_code == 0;
}

}  // namespace kmtest
