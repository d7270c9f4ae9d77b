/*
 * Uses pthreads directly because std::thread has no way to choose a stack size; a failed setup
 * surfaces as std::runtime_error on the calling thread.
 */
#include "support/small_stack.h"

#include <pthread.h>

#include <stdexcept>

namespace kmtest {

void runWithStack(std::size_t stackBytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) throw std::runtime_error("pthread_attr_init failed");
    const bool sized = pthread_attr_setstacksize(&attributes, stackBytes) == 0;
    pthread_t thread;
    const auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    // `body` is passed by address, not copied, which holds because the join below keeps the caller
    // here until the thread ends.
    const bool started =
        sized && pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)) == 0;
    pthread_attr_destroy(&attributes);
    if (!started) throw std::runtime_error("no thread of that stack size could be started");
    pthread_join(thread, nullptr);
}

}  // namespace kmtest
