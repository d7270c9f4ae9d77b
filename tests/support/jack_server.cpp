/*
 * Brings up a jackd for one test and proves it usable by polling with jack_lsp until the dummy
 * driver's playback port is listed. The constructor does not report a failed start by throwing: it
 * returns early with the reason in why_, while installed_ and ready_ tell a missing tool from a
 * server that did not come up. The server's name goes into the environment before jackd and the
 * polling start, so the tools run afterwards pick it up from there.
 */
#include "support/jack_server.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/gfx/process_dialogs.h"

namespace kmtest {

namespace {

constexpr double kReadySeconds = 60.0;
constexpr double kLspSeconds = 30.0;
constexpr double kStopSeconds = 20.0;
constexpr auto kReadyPoll = std::chrono::milliseconds(100);

// The process id keeps parallel test processes apart and the counter keeps servers within one
// process apart; the clock digits make a clash unlikely when a process id is used again.
std::string uniqueName() {
    static std::atomic<int> counter{0};
    return "kmtest-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
}

}  // namespace

JackServer::JackServer() : name_(uniqueName()) {
    for (const char* tool : {"jackd", "jack_lsp"})
        if (platform::findOnPath(tool).empty()) {
            why_ = std::string(tool) + " is not installed (scripts/deps --tests installs jackd2)";
            return;
        }
    installed_ = true;
    // Places in JACK's list of servers that killed servers still hold would keep ours from starting.
    runTool("python3", {KM_TEST_SUPPORT_DIR "/free_jack_places.py"}, kLspSeconds);
    serverEnv_ = std::make_unique<ScopedEnv>("JACK_DEFAULT_SERVER", name_);
    const std::vector<std::string> args = {"--no-realtime", "--name", name_, "--timeout", "5000", "-d", "dummy",
                                           "-r", std::to_string(kRate), "-p", std::to_string(kPeriod), "-C", "0",
                                           "-P", "2"};
    if (!jackd_.start("jackd", args, dir_ / "jackd.log", why_)) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReadySeconds);
    while (std::chrono::steady_clock::now() < until) {
        // A zero wait only looks whether jackd has ended, so a bad start is reported at once
        // instead of after the full 60 seconds.
        if (jackd_.waitExit(0.0)) {
            why_ = "jackd ended at once:\n" + jackd_.output();
            return;
        }
        const std::optional<std::string> ports = lsp();
        // An answer alone is not enough: the driver's ports must be there before clients can
        // connect to them.
        if (ports && ports->find("system:playback_1") != std::string::npos) {
            ready_ = true;
            return;
        }
        std::this_thread::sleep_for(kReadyPoll);
    }
    why_ = "jackd did not answer within " + std::to_string(int(kReadySeconds)) + " s:\n" + jackd_.output();
}

JackServer::~JackServer() {
    if (jackd_.started()) jackd_.stop(SIGTERM, kStopSeconds);
}

std::optional<std::string> JackServer::lsp(const std::vector<std::string>& args) const {
    const ToolRun run = runTool("jack_lsp", args, kLspSeconds);
    if (run.exit_code != 0) return std::nullopt;
    return run.output;
}

}  // namespace kmtest
