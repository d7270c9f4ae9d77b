/*
 * Starts libsodium and keeps the outcome.
 */
#include "model/sodium_start.h"

#include <sodium.h>

namespace km {

bool startSodium() {
    // sodium_init returns 1 when already initialised, which counts as started; a failure is kept
    // too.
    static const bool started = sodium_init() >= 0;
    return started;
}

}  // namespace km
