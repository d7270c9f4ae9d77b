/*
 * Supplies the plain starter, moving the body into a new std::thread.
 */
#include "platform/os/worker_thread.h"

#include <utility>

namespace platform {

std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace platform
