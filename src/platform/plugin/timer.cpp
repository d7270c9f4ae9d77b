/*
 * Registers a callback with its plug-in and works out, at each user-interface step, whether its
 * period has passed.
 */
#include "platform/plugin/timer.h"

#include <algorithm>

#include "platform/plugin/plugin.h"

namespace platform {

std::unique_ptr<Timer> Timer::create(Plugin& owner, Callback callback, int periodMs)
{
    std::unique_ptr<Timer> timer(new Timer(owner, std::move(callback), periodMs));
    owner.addTimer(timer.get());
    return timer;
}

Timer::Timer(Plugin& owner, Callback callback, int periodMs)
    : owner_(&owner), callback_(std::move(callback)), periodMs_(std::max(periodMs, 1))
{
}

Timer::~Timer() { stop(); }

void Timer::stop()
{
    if (owner_ == nullptr)
        return;
    Plugin* owner = owner_;
    // Cleared first, so a second stop(), such as the destructor's, does nothing.
    owner_ = nullptr;
    owner->removeTimer(this);
}

void Timer::fireIfDue(double nowSeconds)
{
    const double period = periodMs_ / 1000.0;
    if (next_ < 0.0) {
        next_ = nowSeconds + period;
        return;
    }
    if (nowSeconds < next_ - Plugin::kClockSlackSeconds)
        return;
    // Counted from the due time, not from now, so small delays do not add up: due at 1.000 with a
    // 20 ms period and run at 1.003, it is next due at 1.020.
    next_ += period;
    if (next_ <= nowSeconds)  // far behind (a stalled loop): no burst of calls to catch up
        next_ = nowSeconds + period;
    if (callback_)
        callback_(*this);
}

}  // namespace platform
