// A process-wide object that a worker left running may still use while the process exits (a
// library load a close left behind in a stalled file system). It goes with the process's statics,
// or with the plug-in's unload, as any static does; once a worker was left running, `keep()` makes
// it stay for the rest of the process instead, still reachable through this holder.
#pragma once

#include <atomic>
#include <utility>

namespace km {

template <class T>
class KeptPastExit {
public:
    template <class... Args>
    explicit KeptPastExit(Args&&... args) : object_(new T(std::forward<Args>(args)...)) {}
    KeptPastExit(const KeptPastExit&) = delete;
    KeptPastExit& operator=(const KeptPastExit&) = delete;
    ~KeptPastExit() {
        if (!kept_.load()) delete object_;
    }

    T& operator*() const { return *object_; }
    void keep() { kept_.store(true); }

private:
    T* object_;
    std::atomic<bool> kept_{false};
};

}  // namespace km
