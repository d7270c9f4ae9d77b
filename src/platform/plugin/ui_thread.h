// The user-interface side of a plug-in that no window system drives: a thread that steps
// Plugin::runUi every few milliseconds on the steady clock until it is stopped.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

class Plugin;

class UiThread {
public:
    static constexpr int kStepMs = 5;

    UiThread() = default;
    ~UiThread();  // stops
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // False when the thread cannot be started.
    bool start(Plugin& plugin);
    // Returns once the thread has ended; no step runs afterwards.
    void stop();
    bool running() const { return thread_.joinable(); }

    // Seconds of the steady clock.
    static double now();

private:
    void loop(Plugin* plugin);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace platform
