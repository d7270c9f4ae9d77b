// The two peers of the XDND protocol that tests play against a window on the X display: a drop
// target (a window of its own, run on a thread of its own) that takes text/uri-list and keeps what
// it received, and a drag source that drops a list onto a window. Xlib stays inside the source
// file. The peers run beside the window: a process calls initXlibThreads before it opens any.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace kmtest {

// Lets Xlib be used from several threads (XInitThreads, once per process).
void initXlibThreads();

class XdndDropTarget {
public:
    // A target window of 300 x 300 at (x, y) of the screen, shown before the constructor returns.
    // A hostile one closes its window as the first XdndEnter arrives.
    explicit XdndDropTarget(int x = 1400, int y = 100, bool closesOnEnter = false);
    ~XdndDropTarget();
    XdndDropTarget(const XdndDropTarget&) = delete;
    XdndDropTarget& operator=(const XdndDropTarget&) = delete;

    // The last text/uri-list dropped on it; empty before the first drop.
    std::string received();
    // Whether an XdndEnter arrived (and a hostile target closed).
    bool entered() const { return entered_; }

private:
    void run(int x, int y);

    const bool closesOnEnter_;
    std::atomic<bool> entered_{false};
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

// Drops `list` (text/uri-list) onto the X window `target` as a drag source of its own, running
// `pump` (the target's event loop) between its reads; the target's finished flag (1 taken, 0
// refused), or -1 when the target never finished.
int xdndDropOnto(unsigned long target, const std::string& list, const std::function<void()>& pump);

// A hostile drag source: sends XdndEnter (more than three types, so the target reads the type
// list from the source's window) and XdndPosition onto `target`, closes its window at once, then
// drops and leaves from the closed window.
void xdndVanishingSourceOnto(unsigned long target);

}  // namespace kmtest
