// Waiting on what another process or thread does: polls a condition instead of sleeping for a
// guess, so a loaded machine only makes the wait longer, never the answer different.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace kmtest {

// Polls every 20 ms until `done` holds or `seconds` pass; whether it held.
inline bool holdsWithin(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kmtest
