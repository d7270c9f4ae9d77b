// Starting a worker thread through a replaceable starter, so that a job's handling of a thread
// the system refuses can be exercised: the starter throws std::system_error as std::thread does.
#pragma once

#include <functional>
#include <thread>

namespace platform {

using ThreadStarter = std::function<std::thread(std::function<void()>)>;

// A plain std::thread running `body`.
std::thread startThread(std::function<void()> body);

}  // namespace platform
