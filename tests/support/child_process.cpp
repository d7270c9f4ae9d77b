/*
 * Forks a program with its output in a log file, then polls for its end against a deadline.
 * start() sets pid_, which stays set for good, and waitExit() alone records the end in exit_.
 * stop(), the destructor and runTool() all learn of the end through waitExit(), and once exit_
 * holds a value the pid is neither signalled nor waited on again.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/files.h"
#include "support/temp_dir.h"

namespace kmtest {

namespace {

constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr double kKillWaitSeconds = 30.0;

}  // namespace

ChildProcess::~ChildProcess() {
    // A reaped pid may be given to another process, so a child whose end is recorded is not
    // signalled.
    if (pid_ > 0 && !exit_) stop(SIGKILL, kKillWaitSeconds);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& log, std::string& why) {
    if (pid_ > 0) {
        why = "already started";
        return false;
    }
    log_ = log;
    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || in < 0) {
        why = "cannot open " + log.string() + ": " + std::strerror(errno);
        if (out >= 0) ::close(out);
        if (in >= 0) ::close(in);
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test that dies takes its servers and programs with it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the test died before prctl took hold, no death signal would come; a changed parent
        // pid shows that case.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(argv[0], argv.data());
        // Reached only when execvp fails. The text lands in the log through stream 2, and the
        // parent sees exit code 127.
        const char message[] = "cannot run the program\n";
        [[maybe_unused]] const ssize_t written = ::write(2, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out);
    ::close(in);
    if (pid < 0) {
        why = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    pid_ = pid;
    exit_.reset();
    return true;
}

std::optional<int> ChildProcess::waitExit(double seconds) {
    if (pid_ <= 0 || exit_) return exit_;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return exit_;
        }
        // A pid that cannot be waited for, such as one reaped elsewhere (ECHILD), counts as ended
        // with -1 instead of being polled until the deadline.
        if (done < 0 && errno != EINTR) {
            exit_ = -1;
            return exit_;
        }
        // Tested after waitpid, so a wait of 0 seconds still looks once.
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::optional<int> ChildProcess::stop(int signal, double seconds) {
    if (pid_ <= 0 || exit_) return exit_;
    ::kill(pid_, signal);
    if (std::optional<int> code = waitExit(seconds)) return code;
    ::kill(pid_, SIGKILL);
    // Reaps the killed child and fills exit_, yet the caller gets nothing, which tells a forced
    // end from one within the time.
    waitExit(kKillWaitSeconds);
    return std::nullopt;
}

std::string ChildProcess::output() const { return log_.empty() ? std::string() : readFile(log_); }

ToolRun runTool(const std::string& program, const std::vector<std::string>& args, double seconds) {
    // Declared before child and so destroyed after it: the process is dealt with before the
    // directory that holds its log.
    const TempDir dir("kmtest-tool");
    ChildProcess child;
    std::string why;
    ToolRun run;
    if (!child.start(program, args, dir / "output.txt", why)) {
        run.output = why;
        return run;
    }
    run.exit_code = child.waitExit(seconds);
    if (!run.exit_code) child.stop(SIGKILL, kKillWaitSeconds);
    run.output = child.output();
    if (!run.exit_code) run.output += "\n(" + program + " did not end within " + std::to_string(seconds) + " s)";
    return run;
}

}  // namespace kmtest
