// A repeating callback on a plug-in's user-interface side. The host's user-interface loop
// runs it (Plugin::runUi), on the same thread as the idle hook and one after the other, so a
// timer never overlaps the idle hook or another timer.
#pragma once

#include <functional>
#include <memory>

namespace platform {

class Plugin;

class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    // Starts at once: the first call comes one period after the next user-interface step.
    static std::unique_ptr<Timer> create(Plugin& owner, Callback callback, int periodMs);
    ~Timer();  // stops
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // No call starts after this; a timer may stop itself from its own callback.
    void stop();
    int periodMs() const { return periodMs_; }

private:
    friend class Plugin;
    Timer(Plugin& owner, Callback callback, int periodMs);
    void fireIfDue(double nowSeconds);

    Plugin* owner_;
    Callback callback_;
    int periodMs_;
    double next_ = -1.0;  // seconds; negative until the first step sees the timer
};

}  // namespace platform
