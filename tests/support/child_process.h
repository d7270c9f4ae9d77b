// A program a test starts and keeps beside it (a server, the program under test, a tool that may
// hang): both its output streams go to a file, the kernel ends it when the test process dies, and
// every wait for it has a deadline.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kmtest {

class ChildProcess {
public:
    ChildProcess() = default;
    // One still running is killed and reaped.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `program` (a path, or a name looked up on PATH) with the test's environment, standard
    // input from /dev/null and both output streams into `log`. False with the reason.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& log,
               std::string& why);
    // Its exit code once it has ended (-1 when a signal ended it), waiting at most `seconds`;
    // nothing while it still runs.
    std::optional<int> waitExit(double seconds);
    // Sends `signal`, waits up to `seconds`, then kills it. Its exit code as waitExit gives it.
    std::optional<int> stop(int signal, double seconds);
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // What it wrote so far.
    std::string output() const;

private:
    pid_t pid_ = -1;
    std::optional<int> exit_;
    std::filesystem::path log_;
};

// A tool run to its end within `seconds` (killed after): its exit code (nothing when it was killed
// or did not start) and its output, both streams together.
struct ToolRun {
    std::optional<int> exit_code;
    std::string output;
};
ToolRun runTool(const std::string& program, const std::vector<std::string>& args, double seconds);

}  // namespace kmtest
