// The peers of the XDND protocol that tests play against a window on the X display: a drop target
// (a window of its own, served on a thread of its own or by the caller's loop, as a host serves its
// own window) that takes text/uri-list and keeps what it received, and drag sources that drop a
// list onto a window, one of them hostile in several ways. Xlib stays inside the source file. The
// peers run beside the window: a process calls initXlibThreads before it opens any.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kmtest {

// Lets Xlib be used from several threads (XInitThreads, once per process).
void initXlibThreads();

class XdndDropTarget {
public:
    enum class Served { OwnThread, ByCaller };
    // How it answers: it takes the file; it reads the file after the drop and refuses it (an
    // XdndFinished without accept); it takes it after an XdndFinished in another window's name
    // (refusing); or it refuses it at every XdndStatus, before any drop.
    enum class Finish { Takes, Refuses, AnotherWindowFirst, RefusesAtStatus };

    // A target window of 300 x 300 at (x, y) of the screen, shown before the constructor returns.
    // A hostile one closes its window as the first XdndEnter arrives. One served by the caller
    // answers only inside serve().
    explicit XdndDropTarget(int x = 1400, int y = 100, bool closesOnEnter = false, Served served = Served::OwnThread,
                            Finish finish = Finish::Takes);
    ~XdndDropTarget();
    XdndDropTarget(const XdndDropTarget&) = delete;
    XdndDropTarget& operator=(const XdndDropTarget&) = delete;

    // One turn of a target served by the caller: answers what has arrived.
    void serve();
    // Asks the drag's source for its data now, before any drop, as targets that look at the data
    // while the pointer moves do; the answer comes as received() (and ends no drop).
    void askForTheData();
    // The window's X id.
    unsigned long windowId() const { return window_; }
    // The last text/uri-list dropped on it (or asked for); empty before the first. How many answers
    // to its requests for the data came, refusals among them.
    std::string received();
    int answers() const { return answers_; }
    // Whether an XdndEnter arrived (and a hostile target closed), whether an XdndLeave did, and
    // how many XdndDrops did.
    bool entered() const { return entered_; }
    bool left() const { return left_; }
    bool dropped() const { return drops_ > 0; }
    int drops() const { return drops_; }

private:
    struct Connection;  // Xlib's side
    void open(int x, int y);
    void close();

    const bool closesOnEnter_;
    const Finish finish_;
    std::unique_ptr<Connection> x_;
    unsigned long window_ = 0;
    std::atomic<bool> entered_{false};
    std::atomic<bool> left_{false};
    std::atomic<int> drops_{0};
    std::atomic<int> answers_{0};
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

// A drag source that owns the selection, drops `list` onto `target` once it accepted, and destroys
// its window before the target has the drop done: right after the drop (the data never comes), on
// the target's request for the data (unanswered), or right after answering it (before the
// target's XdndFinished). `pump` runs between its reads. Whether the drop was sent.
enum class SourceCloses { AfterDrop, OnRequest, AfterData };
bool xdndSourceClosingAfterDrop(unsigned long target, const std::string& list, SourceCloses when,
                                const std::function<void()>& pump);

// A hostile drag source: sends XdndEnter (more than three types, so the target reads the type
// list from the source's window) and XdndPosition onto `target`, closes its window at once, then
// drops and leaves from the closed window.
void xdndVanishingSourceOnto(unsigned long target);

}  // namespace kmtest
