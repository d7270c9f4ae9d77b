// Keeps the editor whole between its frames inside a host's window. Hosts that hold the editor
// through suil (jalv.gtk3, Ardour) size its window, and their own windows around it, before they
// next call the editor, which they do 30 times a second: until that call a window that shrank
// shows its last frame cut off. The keeper is a thread of the window's own, on a connection of its
// own (XCB, so an X error there, say from a window the host destroyed meanwhile, concerns that
// connection alone and never the host). It hears every size the X server gives the editor's
// window, the host's window that holds it and the host's top-level window, and at once shows the
// last frame scaled uniformly into the part of the window that now shows, where the next frame
// will be laid out, on the editor's background. The window's thread keeps each frame it shows in
// a pixmap of the server's, which the keeper scales with RENDER. The two draw one at a time, each
// holding the lock until the server has drawn, and the keeper only from the newest frame. Private
// to src/platform/window.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window/frame_place.h"

struct xcb_connection_t;

namespace platform {

class X11FrameKeeper {
public:
    // What the window's thread shows, told as it shows it.
    struct Shown {
        unsigned long pixmap = 0;  // the frame, with a pixel of background around it
        FramePlace place;          // where it stands in the window
        FrameLimits limits;
        // While the window waits for its host to follow a size, the most of the window it shows
        // (0: the whole).
        int mostWidth = 0, mostHeight = 0;
        // The cover over the host's windows beside the frame, and the part it leaves out, in the
        // pixels of the host's window that holds the editor.
        bool covered = false;
        PixelArea hole;
        // The host's top-level window (0: not known yet), the size it had at rest, how much larger
        // it then was than the host's window that holds the editor, and where that window stands in it.
        unsigned long top = 0;
        int topWidth = 0, topHeight = 0, topExtraWidth = 0, topExtraHeight = 0;
        int areaLeft = 0, areaTop = 0;
        unsigned long background = 0;  // the editor's background as a pixel value
    };
    // Where a frame stands on the screen (its editor's top left in the window, and its scale), and
    // its place in the order of every frame drawn by either.
    struct Drawn {
        float left = 0.0f, top = 0.0f, scale = 1.0f;
        std::uint64_t order = 0;
    };

    // The keeper of the editor's window `window` inside the host's window `parent` on the X server
    // `display`; the frames' pixmaps are of the window's depth. Null when it cannot run there (no
    // connection, no RENDER that pads a picture's edges).
    static std::unique_ptr<X11FrameKeeper> start(const char* display, unsigned long window, unsigned long parent);
    // Stops the thread and waits for it.
    ~X11FrameKeeper();
    X11FrameKeeper(const X11FrameKeeper&) = delete;
    X11FrameKeeper& operator=(const X11FrameKeeper&) = delete;

    // Held by the window's thread while it draws in the window and until the server has drawn;
    // once the server has drawn what the keeper drew before.
    std::unique_lock<std::mutex> hold();
    // Under hold(): whether `frame` stands where the window's sizes, as the server has them now, put
    // it (a frame laid out before the host sized its windows again does not).
    bool fits(const Shown& frame);
    // Under the hold() in which fits() found it fitting, once the server has drawn it: the frame
    // now shown. Returns its place in the order of every frame drawn.
    std::uint64_t shown(const Shown& frame);
    // Under hold(): `frame`, which does not fit, kept and shown scaled where it belongs instead.
    std::uint64_t keepInstead(const Shown& frame);
    // After each round of the window's thread through its events: the host has called the editor
    // since its windows last moved (until it has, windows out of step are the host's turn to come).
    void round();
    // The keeper's `count`th frame, while it is among its latest (each one it draws is marked on the
    // window with a new value of the property kShownProperty, so the window's thread meets them in
    // the order of its events).
    std::optional<Drawn> drawn(std::uint64_t count);
    static constexpr const char* kShownProperty = "_KESTOMAR_FRAME_KEPT";

private:
    X11FrameKeeper() = default;
    void run();
    void wake();
    // Under the lock from here on. Reads every event the connection holds, and follows the host's
    // top-level window the window's thread names; false once the editor's window has gone.
    bool readEvents();
    void follow(unsigned long top);
    // Where `frame` belongs now, within the cover's hole where `covered`; none where nothing of the
    // window shows.
    std::optional<FramePlace> placeOf(const Shown& frame, bool covered) const;
    // Shows the last frame where the next will stand, when that is not where it stands.
    void keep();
    // Covers what the host's top-level window shows beyond the editor's window while the host's
    // windows are out of step with each other (a top-level window grown before the windows inside
    // it, a window that holds the editor grown before the editor's), as far as the host's own will
    // reach: with two windows of the keeper's own in the editor's background that take no input,
    // put up when they fall out of step, kept beside the editor's window while they move (in step
    // between two moves they stand beyond the top-level window's edges), gone kSkirtTime after the
    // host first called the editor since they last moved (a host may keep its windows out of step,
    // but until it has called the editor they are only a turn behind, however late that turn is on
    // a busy machine). `shownPart`: what the host's window shows of the editor's. Whether it asked
    // anything of the server.
    bool skirt(const PixelArea& shownPart);
    static constexpr std::chrono::milliseconds kSkirtTime{1000};
    // Unlocked: waits for an event or the window's thread, at most `ms` (-1: no limit).
    void waitForWork(int ms);

    // The window's geometry as the keeper last heard it.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Geometry&) const = default;
    };

    // Set before the thread starts.
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0, parent_ = 0;
    std::uint32_t format_ = 0;  // RENDER's format of the window's visual
    std::uint32_t windowPicture_ = 0;
    std::uint32_t shownAtom_ = 0;
    bool shapeInput_ = false;
    int wake_ = -1;  // an eventfd: the window's thread showed a frame, or the keeper stops
    std::atomic<bool> stop_{false};
    std::thread thread_;

    std::mutex mutex_;
    // Under mutex_ from here on.
    std::uint32_t top_ = 0, frame_ = 0;  // the host's top-level window, its manager's frame
    Geometry windowIs_, parentIs_, topIs_, frameIs_;
    int topDepth_ = 0;
    // Whether the window's thread had a round since any of them last moved and when its first was,
    // and the windows that cover what the host's windows show beyond the editor's meanwhile, where
    // they stand.
    bool roundSinceMove_ = true;
    std::chrono::steady_clock::time_point roundAt_{};
    std::array<std::uint32_t, 2> skirt_{};
    std::array<PixelArea, 2> skirtIs_{};
    bool gone_ = false;
    // The frame the window's thread showed last, where the window's pixels stand now (by either),
    // the order of the latest frame drawn, and the keeper's latest frames.
    Shown shown_;
    FramePlace onScreen_;
    bool inFlight_ = false;  // the keeper drew, and the server may not have yet
    std::uint64_t order_ = 0;
    std::uint64_t kept_ = 0;
    std::array<Drawn, 16> keptLately_{};
};

}  // namespace platform
