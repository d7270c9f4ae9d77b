// A JACK server of one test's own: jackd with the dummy driver (no sound card, no real-time
// scheduling, so a loaded machine slows it down instead of dropping its clients) under a server
// name no other test or user has. While it lives JACK_DEFAULT_SERVER names it, so the test's own
// clients and the programs it starts meet this server and no other; it is stopped at the end,
// also when the test fails.
#pragma once

#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kmtest {

class JackServer {
public:
    // Starts jackd and waits until `jack_lsp` answers; see ready().
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    static constexpr int kRate = 48000;
    static constexpr int kPeriod = 1024;

    // False when jackd is not installed (`why` says so: a reason to skip) or did not come up
    // (`why` holds its output: a failure).
    bool ready() const { return ready_; }
    bool installed() const { return installed_; }
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }

    // `jack_lsp` with `args` on this server (within a deadline); its output, or nothing when it
    // failed.
    std::optional<std::string> lsp(const std::vector<std::string>& args = {}) const;

private:
    std::string name_;
    TempDir dir_{"kmtest-jack"};
    std::unique_ptr<ScopedEnv> serverEnv_;
    ScopedEnv noStart_{"JACK_NO_START_SERVER", "1"};
    ChildProcess jackd_;
    bool installed_ = false;
    bool ready_ = false;
    std::string why_;
};

}  // namespace kmtest
