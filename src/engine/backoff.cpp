/*
 * Paces one wait by the caller's own try count, keeping no state.
 */
#include "engine/backoff.h"

#include <chrono>
#include <thread>

namespace km {

void backoff(int tries) {
    if (tries < 64)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace km
