// A thread with as little stack as some hosts give the threads they call a plug-in on (a GUI or
// worker thread of 512 KB, where the main thread has 8 MB).
#pragma once

#include <cstddef>
#include <functional>

namespace kmtest {

constexpr std::size_t kHostThreadStackBytes = 512 * 1024;

// Runs `body` on a new thread of `stackBytes` of stack and waits for it to end.
void runWithStack(std::size_t stackBytes, const std::function<void()>& body);

}  // namespace kmtest
