/*
 * Starts a program and polls for its end until a deadline. A child that outlasts its wait goes
 * into a shared, mutex-guarded list, and each later call to runProgram first collects those in it
 * that have ended. The caller is thus held for little more than the wait it asked for.
 */
#include "platform/os/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Programs left running after their wait; reaped by later calls so they do not linger as zombies.
std::mutex leftRunningMutex;
std::vector<pid_t> leftRunning;

void reapFinished() {
    std::lock_guard<std::mutex> lock(leftRunningMutex);
    // waitpid with WNOHANG gives 0 only while the child still runs. A collected pid or an error
    // both drop the entry, so a pid is not waited for again after it may have been reused.
    leftRunning.erase(std::remove_if(leftRunning.begin(), leftRunning.end(),
                                     [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                      leftRunning.end());
}

}  // namespace

bool runProgram(const std::vector<std::string>& argv, int waitMs, ProgramRun& run, std::string& error) {
    run = ProgramRun{};
    reapFinished();
    if (argv.empty() || argv[0].empty()) {
        error = "no program to start";
        return false;
    }
    std::vector<char*> args;
    // The pointers borrow from argv's strings, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (spawned != 0) {
        // posix_spawnp returns its error number instead of setting errno.
        error = "could not start " + argv[0] + ": " + std::strerror(spawned);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        }
        // The child can no longer be waited for, so the run counts as started but stays
        // unfinished.
        if (done < 0) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::lock_guard<std::mutex> lock(leftRunningMutex);
            leftRunning.push_back(pid);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace platform
