// A program run without waiting for it: started from an argument vector (never a shell), its
// standard output captured, its end noticed by polling. Used for choosers that must not block the
// user-interface thread.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace platform {

class BackgroundProgram {
public:
    struct Result {
        int exitCode = -1;   // -1 when it ended by a signal
        std::string output;  // its standard output, at most kMaxOutput bytes
    };
    static constexpr std::size_t kMaxOutput = 1 << 20;

    BackgroundProgram() = default;
    // A program still running is ended (SIGTERM) and waited for.
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // Starts argv[0] (looked up on PATH) with standard input from /dev/null. False, with a
    // message, when it cannot be started or one is already running.
    bool start(const std::vector<std::string>& argv, std::string& error);
    bool running() const { return started_ && !done_.load(std::memory_order_acquire); }
    // Its process while it runs; -1 when none runs.
    pid_t pid() const { return running() ? pid_ : -1; }
    // Once it has ended: true, its result, and the object is free for another start.
    bool poll(Result& result);

private:
    void finish();

    bool started_ = false;
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::thread reader_;
    std::atomic<bool> done_{false};
    Result result_;
};

}  // namespace platform
