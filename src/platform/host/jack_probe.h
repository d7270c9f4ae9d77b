// Patience with a JACK server on a loaded machine: now and then it fails to take a new client,
// which RtAudio reports as no devices or an invalid device and RtMidi as no ports. While a server
// answers, such a step is tried again a few times.
#pragma once

#include <functional>

namespace platform {

// Whether a JACK server runs: one that answers, even by refusing this client, runs. Never starts
// one.
bool jackServerRuns();

// Runs `attempt` until it succeeds, again after a short pause while a JACK server runs, at most
// four times in all. Whether it succeeded.
bool retryWhileJackRuns(const std::function<bool()>& attempt);

}  // namespace platform
