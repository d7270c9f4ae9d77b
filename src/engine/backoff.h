// One step of a spin wait for another thread's flag, never on the audio thread.
#pragma once

namespace km {

// Yields the time slice for the first 64 tries, then sleeps 1 ms a try.
void backoff(int tries);

}  // namespace km
