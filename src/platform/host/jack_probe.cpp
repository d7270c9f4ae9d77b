#include "platform/host/jack_probe.h"

#include <jack/jack.h>

#include <chrono>
#include <thread>

namespace platform {

namespace {

constexpr int kTries = 4;
constexpr auto kPause = std::chrono::milliseconds(50);

}  // namespace

bool jackServerRuns() {
    jack_status_t status{};
    // A name of its own: JACK stumbles over a client name reused a moment after it was closed.
    jack_client_t* client = jack_client_open("Kestomar probe", JackNoStartServer, &status);
    if (client != nullptr) {
        jack_client_close(client);
        return true;
    }
    return (status & JackServerFailed) == 0;
}

bool retryWhileJackRuns(const std::function<bool()>& attempt) {
    for (int tries = 1;; ++tries) {
        if (attempt()) return true;
        if (tries >= kTries || !jackServerRuns()) return false;
        std::this_thread::sleep_for(kPause);
    }
}

}  // namespace platform
