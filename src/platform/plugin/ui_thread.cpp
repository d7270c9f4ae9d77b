/*
 * Runs a plug-in's user-interface steps on a thread of its own, from start() until stop() has
 * joined it.
 */
#include "platform/plugin/ui_thread.h"

#include <chrono>
#include <system_error>

#include "platform/plugin/plugin.h"

namespace platform {

UiThread::~UiThread() { stop(); }

double UiThread::now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool UiThread::start(Plugin& plugin)
{
    if (thread_.joinable())
        return true;
    stopping_ = false;
    try {
        thread_ = std::thread(&UiThread::loop, this, &plugin);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void UiThread::stop()
{
    if (!thread_.joinable())
        return;
    {
        // Set under the mutex, so the change cannot fall between the loop's test of the flag and
        // its wait, where the wake-up would be lost.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void UiThread::loop(Plugin* plugin)
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Released during the step, so stop() can set the flag while runUi() is busy.
        lock.unlock();
        plugin->runUi(now());
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return stopping_; });
    }
}

}  // namespace platform
