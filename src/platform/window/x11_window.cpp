#include "platform/window/x11_window.h"

// Xlib's headers define KeyPress and None as macros: our names that spell the same are given
// other names before they are included.
namespace platform {
using KeyEvent = KeyPress;
constexpr MessageBoxView::Answer kNoAnswer = MessageBoxView::Answer::None;
}  // namespace platform

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/gfx/fonts.h"
#include "platform/gfx/png_file.h"
#include "platform/gfx/uri_list.h"
#include "platform/window/x11_connection.h"
#include "platform/window/frame_place.h"
#include "platform/window/x11_corner_cover.h"
#include "platform/window/x11_drag_out.h"
#include "platform/window/x11_frame_keeper.h"
#include "platform/window/x11_keys.h"
#include "platform/window/x11_work_area.h"
#include "platform/window/x_error_trap.h"

namespace platform {

namespace {

// Property changes: a paste sent in steps comes as new values of a property of ours.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                            KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                            PropertyChangeMask;
// What a paste keeps of the clipboard: more than an entry holds, so that the entry sees a cut (it
// takes the first line, control characters left out), however the owner sends it.
constexpr std::size_t kPasteKeepBytes = 16 * TextEntryOverlay::kMaxBytes;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Waits up to `ms` for the connection to have something to read.
void waitForEvents(Display* display, int ms) {
    if (XPending(display) > 0) return;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    ::poll(&fd, 1, ms);
}

// cairo-xlib refuses (for good) a surface size past X's signed 16-bit coordinates.
constexpr int kMaxXlibSide = 32767;
// How long a window placed over another waits for the window manager to say its frame.
constexpr double kFrameWaitSeconds = 0.5;
// How often the windows of an open chooser are looked for, to keep them above the window.
constexpr double kChooserLookSeconds = 0.25;
// How long, after the corner is let go, the editor waits at the size it asked for the host's
// windows to reach it before it takes whatever size they have (a host may keep its own), and for
// at least how many of the host's calls: a host slowed by a loaded machine calls as late.
constexpr double kSettleSeconds = 1.0;
constexpr int kSettleRounds = 10;
// How often the window looks where it stands (its monitor's work area, the host's top-level window).
constexpr double kScreenLookSeconds = 0.25;
// For how many of the host's calls, at least, its windows keep their sizes before the host is taken
// to be at rest: a host lays them out one after another over its turns (GTK's over two), and a host
// slowed by a loaded machine makes each turn last longer than a look.
constexpr int kRestRounds = 4;
// How often a window too large for its work area is shrunk into it before the host is left its size.
constexpr int kShrinkTries = 3;

// The least and largest scale at which both sides of the editor, in its own shape, keep within the
// limits: the corner's range.
std::pair<float, float> shapeScales(const WindowSpec& spec) {
    const auto limit = [](int value, float base) { return value > 0 ? float(value) / base : 1.0f; };
    const float least = std::max(limit(spec.minWidth, spec.baseWidth), limit(spec.minHeight, spec.baseHeight));
    const float most = std::min(limit(spec.maxWidth, spec.baseWidth), limit(spec.maxHeight, spec.baseHeight));
    return {least, std::max(least, most)};
}

// What a host's windows and its manager's frame show around the editor, as a window opens and
// before it can see them: a title bar and the host's own bars (45 to 60 pixels in jalv.gtk3 and
// Ardour under openbox). A top-level window's frame alone, likewise.
constexpr int kHostFrameWidth = 16, kHostFrameHeight = 80;
constexpr int kFrameWidth = 8, kFrameHeight = 40;

// The largest scale at which an editor opening now fits the work area of the monitor under the
// pointer, with a host's frame around it; 0 where its least size fits.
float fitUnderPointer(const X11Connection& x, const WindowSpec& spec) {
    Window root = 0, child = 0;
    int px = 0, py = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    XQueryPointer(x.display, x.root, &root, &child, &px, &py, &wx, &wy, &mask);
    const ScreenRect work = workAreaHolding(x, {px, py, px + 1, py + 1});
    const int aroundWidth = spec.parent != 0 ? kHostFrameWidth : kFrameWidth;
    const int aroundHeight = spec.parent != 0 ? kHostFrameHeight : kFrameHeight;
    const float fit = std::min(float(work.width() - aroundWidth) / spec.baseWidth,
                               float(work.height() - aroundHeight) / spec.baseHeight);
    return work.empty() || fit >= shapeScales(spec).first ? 0.0f : std::max(fit, 0.01f);
}

// The frame a window manager puts around a top-level window, in pixels a side.
struct Frame {
    int left = 0, right = 0, top = 0, bottom = 0;
};

}  // namespace

// The traps alive on this thread, innermost first, and the handler the first one replaced.
class XErrorTraps {
public:
    static void enter(XErrorTrap& trap) {
        innermost = &trap;
        std::lock_guard lock(mutex);
        if (depth++ == 0) previous = XSetErrorHandler(&XErrorTraps::onError);
    }
    static void leave(XErrorTrap& trap) {
        innermost = trap.outer_;
        std::lock_guard lock(mutex);
        if (--depth == 0) XSetErrorHandler(previous.exchange(nullptr));
    }
    static XErrorTrap* current() { return innermost; }

private:
    static int onError(Display* display, XErrorEvent* error) {
        bool ours = false;
        for (XErrorTrap* trap = innermost; trap != nullptr; trap = trap->outer_) {
            if (trap->display_ != display) continue;
            ours = true;
            if (error->serial >= trap->first_) {
                trap->failed_ = true;
                return 0;
            }
        }
        if (ours) {
            char text[160] = "";
            XGetErrorText(display, error->error_code, text, sizeof text);
            std::fprintf(stderr, "KESTO MAR: X error ignored: %s (request %d)\n", text, int(error->request_code));
            return 0;
        }
        const XErrorHandler next = previous.load();
        return next != nullptr ? next(display, error) : 0;
    }

    static thread_local XErrorTrap* innermost;
    static inline std::mutex mutex;
    static inline int depth = 0;
    static inline std::atomic<XErrorHandler> previous{nullptr};
};

thread_local XErrorTrap* XErrorTraps::innermost = nullptr;

XErrorTrap::XErrorTrap(Display* display)
    : display_(display), first_(NextRequest(display)), outer_(XErrorTraps::current()) {
    XErrorTraps::enter(*this);
}

XErrorTrap::~XErrorTrap() {
    XSync(display_, False);
    XErrorTraps::leave(*this);
}

bool XErrorTrap::failed() {
    XSync(display_, False);
    return failed_;
}

struct X11Window::Impl : X11Connection {
    // A rectangle of a window, in its pixels, and (for the part that shows) the window's place in
    // the host's window that holds it.
    struct ShownArea {
        int left = 0, top = 0, width = 0, height = 0;
        int windowX = 0, windowY = 0;
        bool operator==(const ShownArea&) const = default;
    };

    Window parent = 0;
    Visual* visual = nullptr;
    int depth = 0;
    cairo_surface_t* xlibSurface = nullptr;
    // The frame as the window shows it, in memory the X server shares where it can (cairo's own
    // uploads of a frame lose track of their shared memory when the connection closes).
    cairo_surface_t* stage = nullptr;
    // Frames kept by the server with a pixel of background around them: the one shown last, which
    // the window is drawn from again after an exposure and the frame keeper scales, and the next,
    // made ready before the window draws it.
    struct KeptFrame {
        Pixmap pixmap = 0;
        cairo_surface_t* surface = nullptr;
        int width = 0, height = 0;  // the frame's, the pixmap 2 pixels larger
    };
    std::array<KeptFrame, 2> kept{};
    int shownFrame = 0;
    // Where the next frame is made ready: beside the one shown where the frame keeper may read that
    // one meanwhile, else in its place.
    int nextFrame() const { return keeper ? 1 - shownFrame : shownFrame; }
    GC keptGc = nullptr;  // copies a kept frame to the window, fills its surround
    // Inside a host's window: shows the last frame where the next will stand as soon as the host
    // sizes its windows, and the keeper's frames met among the window's events so far.
    std::unique_ptr<X11FrameKeeper> keeper;
    std::uint64_t keptSeen = 0;
    std::uint64_t shownOrder = 0;  // the latest frame on the screen, by either
    MouseMod held;  // buttons held and the last modifiers
    // The corner resizer: hovered, and the drag in progress.
    bool resizerHover = false;
    bool resizing = false;
    int resizeStartX = 0, resizeStartY = 0, resizeStartW = 0, resizeStartH = 0;
    int askedWidth = 0, askedHeight = 0;  // the size the held corner asked for last
    // The largest scale the held corner asks (the editor stays on the screen), and whether the
    // window manager keeps the top-level window's size (maximised or full screen): then the corner
    // changes nothing.
    float cornerReach = 0.0f;
    bool cornerFixed = false;
    bool cornerPress = false;  // the corner's press, until its button's release or the next press
    // Inside a host's window, when the corner was pressed: the host's top-level window, its size
    // and the size of the host's window that holds the editor. Kept after the corner is let go
    // until the host's window has the size asked (or kSettleSeconds and kSettleRounds have passed).
    Window hostTop = 0;
    bool settling = false;
    double settleUntil = 0.0;
    int settleRounds = 0;
    int hostTopWidth = 0, hostTopHeight = 0, hostAreaWidth = 0, hostAreaHeight = 0;
    // The settle follows a size the host gave its top-level window, not one the editor asked.
    bool hostSizing = false;
    // The host's top-level window as last looked at (its configures are followed), its size, and
    // how much larger it is than the host's window that holds the editor, at rest.
    Window watchedTop = 0;
    int watchedWidth = 0, watchedHeight = 0, topExtraWidth = 0, topExtraHeight = 0, topAreaLeft = 0, topAreaTop = 0;
    // The sizes of the host's top-level window and its window that holds the editor when the window
    // last looked where it stands, and the round (the host's call) in which they were first seen.
    std::array<int, 4> lookedAt{};
    long long lookedAtRound = 0;
    long long rounds = 0;  // the window's rounds through its events
    // The largest scale at which the window with its host's frame fits the work area of its
    // monitor (0: not known yet), the window's rectangle and work area it last shrank for, and
    // how often it tried.
    float screenFit = 0.0f;
    std::array<int, 6> shrunkFor{};
    int shrinkTries = 0;
    double nextScreenLook = 0.0;
    // The size hints' place and base size, as the window was opened.
    std::optional<std::pair<int, int>> hintPlace, hintBase;
    int openedWidth = 0, openedHeight = 0;
    // Meanwhile what the host's windows show beside the frame is covered.
    X11CornerCover cover{*this};
    ShownArea shown;  // where the editor was laid out last
    // An XDND drop coming in.
    Window dropSource = 0;
    bool dropAccepted = false;
    Time dropTime = 0;
    // The drag out, advanced one event at a time.
    X11DragOut drag{*this};
    // Inside a host's window the editor takes keys only after it was clicked (X would send it
    // any key while the pointer is over it).
    bool keyFocus = false;
    // A paste that comes in steps (INCR): the property they arrive in (None when none comes),
    // what is kept of them and whether every step so far was text.
    Atom pasteProperty = 0;
    std::string pasteBytes;
    bool pasteIsText = true;

    ~Impl() {
        keeper.reset();  // it draws from the kept frame
        if (display == nullptr) return;
        {
            // Inside a host's window ours goes with the host's when that closes first.
            XErrorTrap trap(display);
            cover.remove();
            if (xlibSurface) {
                // Cairo gives back the shared memory of a frame only once it has seen the server
                // use it.
                XSync(display, False);
                if (stage) cairo_surface_destroy(stage);
                for (KeptFrame& k : kept) {
                    if (k.surface) cairo_surface_destroy(k.surface);
                    if (k.pixmap) XFreePixmap(display, k.pixmap);
                }
                cairo_surface_destroy(xlibSurface);
            }
            if (keptGc) XFreeGC(display, keptGc);
            if (window) XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    // The size of `w` as the X server has it; false when the window has gone.
    bool serverSize(Window w, int& width, int& height) const {
        XErrorTrap trap(display);
        Window root = 0;
        int x = 0, y = 0;
        unsigned pixelsWide = 0, pixelsHigh = 0, border = 0, depth = 0;
        const bool known = XGetGeometry(display, w, &root, &x, &y, &pixelsWide, &pixelsHigh, &border, &depth) != 0;
        if (trap.failed() || !known) return false;
        width = int(pixelsWide), height = int(pixelsHigh);
        return true;
    }

    // The part of our window of `width` x `height` pixels that shows: inside a host's window,
    // what lies within that window (a host may make ours larger than its own and place it off its
    // corner, as suil's wrappers do with a window whose least size is larger than their room); all
    // of it for a top-level window, or when the server cannot say.
    ShownArea shownArea(int width, int height) const {
        const ShownArea whole{0, 0, width, height};
        if (parent == root) return whole;
        XErrorTrap trap(display);
        Window rootWindow = 0;
        int x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        int hostWidth = 0, hostHeight = 0;
        if (!XGetGeometry(display, window, &rootWindow, &x, &y, &w, &h, &border, &depth) || trap.failed() ||
            !serverSize(parent, hostWidth, hostHeight))
            return whole;
        const bool held = holdsAskedSize();
        const PixelArea part = shownPart(x, y, width, height, hostWidth, hostHeight, held ? askedWidth : 0,
                                         held ? askedHeight : 0);
        return {part.left, part.top, part.width, part.height, x, y};
    }

    // What the host's top-level window of `topWidth` x `topHeight` holds beside its window that
    // holds the editor (`width` x `height`, at (`left`, `top`) in it): never less than where that
    // window stands, since one that has not yet followed a smaller top-level window is larger than
    // the room it will have.
    void noteTopExtra(int topWidth, int topHeight, int width, int height, int left, int top) {
        topExtraWidth = std::max(topWidth - width, left);
        topExtraHeight = std::max(topHeight - height, top);
        topAreaLeft = left, topAreaTop = top;
    }

    // Whether the host's window that holds the editor, `width` x `height`, lies whole inside the
    // host's top-level window.
    bool insideTop(int width, int height) const {
        XErrorTrap trap(display);
        int x = 0, y = 0, topWidth = 0, topHeight = 0;
        Window child = 0;
        return hostTop != 0 && XTranslateCoordinates(display, parent, hostTop, 0, 0, &x, &y, &child) &&
               !trap.failed() && serverSize(hostTop, topWidth, topHeight) && x + width <= topWidth &&
               y + height <= topHeight;
    }

    // While the held corner sizes the host's window, and after it is let go until that window has
    // caught up, the editor is no larger than it asked: a larger window is one the host has not
    // caught up from.
    bool holdsAskedSize() const { return (resizing || settling) && hostTop != 0; }

    // Whether a size change keeps what the window shows at its top left (north-west bit gravity)
    // or clears it to the background (X's default). With a frame keeper it is always kept: the
    // keeper shows the last frame whole at once, where a cleared window would show nothing meanwhile.
    void keepFrameWhenResized(bool keep) const {
        XSetWindowAttributes attributes{};
        attributes.bit_gravity = keep || keeper ? NorthWestGravity : ForgetGravity;
        XErrorTrap trap(display);  // inside a host's window ours may have gone
        XChangeWindowAttributes(display, window, CWBitGravity, &attributes);
    }

    // ---- A window manager's frames (_NET_FRAME_EXTENTS), none without a manager --------------
    // Whether the manager keeps the size of the top-level window `w` (maximised, in either
    // direction, or full screen).
    bool sizeKeptByManager(Window w) const {
        if (!managerRuns()) return false;
        XErrorTrap trap(display);
        Atom type = None;
        int format = 0;
        std::string bytes;
        if (!readProperty(w, intern("_NET_WM_STATE"), type, format, bytes, false) || format != 32) return false;
        const Atom kept[] = {intern("_NET_WM_STATE_MAXIMIZED_VERT"), intern("_NET_WM_STATE_MAXIMIZED_HORZ"),
                             intern("_NET_WM_STATE_FULLSCREEN")};
        for (std::size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
            long state = 0;
            std::memcpy(&state, bytes.data() + i, sizeof state);
            if (std::find(std::begin(kept), std::end(kept), Atom(state)) != std::end(kept)) return true;
        }
        return false;
    }

    Frame frameOf(Window w) const {
        XErrorTrap trap(display);
        Atom type = None;
        int format = 0;
        std::string bytes;
        Frame frame;
        if (readProperty(w, intern("_NET_FRAME_EXTENTS"), type, format, bytes, false) && format == 32 &&
            bytes.size() >= 4 * sizeof(long)) {
            long sides[4];
            std::memcpy(sides, bytes.data(), sizeof sides);
            frame = Frame{int(sides[0]), int(sides[1]), int(sides[2]), int(sides[3])};
        }
        return trap.failed() ? Frame{} : frame;
    }

    // The frame the manager will give this window, asked of it before the window is mapped
    // (_NET_REQUEST_FRAME_EXTENTS); `otherwise` when it does not answer in time.
    Frame frameToCome(const Frame& otherwise) const {
        if (!managerRuns()) return Frame{};
        const Atom extents = intern("_NET_FRAME_EXTENTS");
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = intern("_NET_REQUEST_FRAME_EXTENTS");
        e.xclient.format = 32;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(display);
        struct Wanted {
            Window of;
            Atom extents;
        } wanted{window, extents};
        const auto answers = [](Display*, XEvent* event, XPointer arg) -> Bool {
            const auto* w = reinterpret_cast<const Wanted*>(arg);
            return event->type == PropertyNotify && event->xproperty.window == w->of && event->xproperty.atom == w->extents;
        };
        const double until = steadySeconds() + kFrameWaitSeconds;
        while (!XCheckIfEvent(display, &e, answers, reinterpret_cast<XPointer>(&wanted))) {
            const double left = until - steadySeconds();
            if (left <= 0.0) return otherwise;
            // Everything the server has sent is read: wait for more.
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, std::max(1, int(left * 1000.0)));
        }
        return frameOf(window);
    }

    // Keeps the top-level windows of process `pid` above `over` (WM_TRANSIENT_FOR) where they
    // name no window of their own: a chooser program that does not take the window it serves.
    void keepProcessAbove(long pid, Window over) const {
        XErrorTrap trap(display);  // its windows may go meanwhile
        Atom type = None;
        int format = 0;
        std::string bytes;
        // The manager's clients; without a manager the children of the root (a manager that has
        // quit leaves its last list behind).
        std::vector<Window> windows;
        if (managerRuns() && readProperty(root, intern("_NET_CLIENT_LIST"), type, format, bytes, false) &&
            format == 32) {
            windows.assign(reinterpret_cast<const long*>(bytes.data()),
                           reinterpret_cast<const long*>(bytes.data()) + bytes.size() / sizeof(long));
        } else {
            Window rootWindow = 0, up = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, root, &rootWindow, &up, &children, &count) && children != nullptr)
                windows.assign(children, children + count);
            if (children != nullptr) XFree(children);
        }
        const Atom pidAtom = intern("_NET_WM_PID");
        for (const Window w : windows) {
            Window named = 0;
            if (w == over || XGetTransientForHint(display, w, &named)) continue;
            long owner = 0;
            if (!readProperty(w, pidAtom, type, format, bytes, false) || format != 32 || bytes.size() < sizeof owner)
                continue;
            std::memcpy(&owner, bytes.data(), sizeof owner);
            if (owner == pid) XSetTransientForHint(display, w, over);
        }
    }

    // WM_NORMAL_HINTS: the least and largest size of the window for whoever sizes it (a window
    // manager, or a host that reads the hints of the window it holds); a top-level window's place
    // when it asks for one, a held window's size as the size it would have (its base size).
    using Pair = std::pair<int, int>;
    void setSizeHints(Pair least, Pair most, std::optional<Pair> place, std::optional<Pair> base) const {
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize | (place ? PPosition : 0) | (base ? PBaseSize : 0);
        if (place) hints->x = place->first, hints->y = place->second;
        if (base) hints->base_width = base->first, hints->base_height = base->second;
        hints->min_width = least.first;
        hints->min_height = least.second;
        hints->max_width = most.first;
        hints->max_height = most.second;
        XSetWMNormalHints(display, window, hints);
        XFree(hints);
    }

    // Up to `most` bytes of a property of our window (its type and format with them), then the
    // property deleted: an owner that sends in steps takes that as the ask for the next one.
    // False when there is no such property.
    bool takeProperty(Atom property, std::size_t most, Atom& type, int& format, std::string& bytes) const {
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, long((most + 3) / 4), False, AnyPropertyType, &type,
                               &format, &items, &after, &data) != Success)
            return false;
        const std::size_t itemBytes = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
        bytes.assign(reinterpret_cast<const char*>(data), data ? std::min(items * itemBytes, most) : 0);
        if (data) XFree(data);
        XDeleteProperty(display, window, property);
        return type != None;
    }
};

std::unique_ptr<X11Window> X11Window::open(const WindowSpec& spec, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->display = XOpenDisplay(nullptr);
    if (impl->display == nullptr) {
        error = "no X display (is DISPLAY set?)";
        return nullptr;
    }
    Display* d = impl->display;
    const int screen = DefaultScreen(d);
    impl->root = RootWindow(d, screen);
    impl->visual = DefaultVisual(d, screen);
    impl->parent = spec.parent != 0 ? Window(spec.parent) : impl->root;
    int width = spec.width > 0 ? spec.width : int(spec.baseWidth);
    int height = spec.height > 0 ? spec.height : int(spec.baseHeight);
    // On a screen smaller than the least size the window opens at the least that fits (a host may
    // hold that least for good once it shows the editor, as suil's GTK 2 wrapper does).
    const float openingFit = spec.resizer ? fitUnderPointer(*impl, spec) : 0.0f;
    if (openingFit > 0.0f) {
        const float least = std::max(X11Window::kLeastFitScale, openingFit);
        width = std::min(width, int(std::lround(spec.baseWidth * least)));
        height = std::min(height, int(std::lround(spec.baseHeight * least)));
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = kEventMask;
    attributes.background_pixel = spec.background.hex();
    int x = 0;
    int y = 0;
    if (spec.parent == 0 && spec.centred) {
        x = DisplayWidth(d, screen) / 2 - width / 2;
        y = DisplayHeight(d, screen) / 2 - height / 2;
    }
    // A host's window that is not there (or closes meanwhile) refuses the editor, not the process.
    XErrorTrap trap(d);
    XWindowAttributes over{};
    int overX = 0, overY = 0;  // where the window it is placed over lies on the screen
    Window child = 0;
    const bool placedOver = spec.parent == 0 && spec.over != 0 && XGetWindowAttributes(d, Window(spec.over), &over) &&
                            XTranslateCoordinates(d, Window(spec.over), impl->root, 0, 0, &overX, &overY, &child);
    impl->window = XCreateWindow(d, impl->parent, x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                                 InputOutput, CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    auto& a = impl->atom;
    a.wmProtocols = impl->intern("WM_PROTOCOLS");
    a.wmDelete = impl->intern("WM_DELETE_WINDOW");
    a.netWmName = impl->intern("_NET_WM_NAME");
    a.utf8String = impl->intern("UTF8_STRING");
    a.clipboard = impl->intern("CLIPBOARD");
    a.paste = impl->intern("KM_PASTE");
    a.targets = impl->intern("TARGETS");
    a.incr = impl->intern("INCR");
    a.xdndAware = impl->intern("XdndAware");
    a.xdndEnter = impl->intern("XdndEnter");
    a.xdndPosition = impl->intern("XdndPosition");
    a.xdndStatus = impl->intern("XdndStatus");
    a.xdndLeave = impl->intern("XdndLeave");
    a.xdndDrop = impl->intern("XdndDrop");
    a.xdndFinished = impl->intern("XdndFinished");
    a.xdndSelection = impl->intern("XdndSelection");
    a.xdndTypeList = impl->intern("XdndTypeList");
    a.xdndActionCopy = impl->intern("XdndActionCopy");
    a.uriList = impl->intern("text/uri-list");
    a.editorOf = impl->intern("_KESTOMAR_EDITOR_OF");
    a.frameKept = impl->intern(X11FrameKeeper::kShownProperty);

    const long version = kXdndVersion;
    XChangeProperty(d, impl->window, a.xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    // A drag out of any of the program's editors tells a drop one of them took from one a host took.
    XChangeProperty(d, impl->window, a.editorOf, a.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(spec.className.data()), int(spec.className.size()));
    if (spec.parent == 0) {
        XSetWMProtocols(d, impl->window, &a.wmDelete, 1);
        XStoreName(d, impl->window, spec.title.c_str());
        XChangeProperty(d, impl->window, a.netWmName, a.utf8String, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(spec.title.data()), int(spec.title.size()));
        XClassHint classHint{const_cast<char*>(spec.className.c_str()), const_cast<char*>(spec.className.c_str())};
        XSetClassHint(d, impl->window, &classHint);
        if (placedOver) XSetTransientForHint(d, impl->window, Window(spec.over));
    } else {
        // Follow the host's window when it changes size.
        XSelectInput(d, impl->parent, StructureNotifyMask);
    }
    // A host that holds the window reads its least size from the hints too (suil's GTK 3
    // wrapper in jalv.gtk3, where ui:resize would otherwise set it), and its base size as the
    // size it prefers. There the least size is the corner's, the editor's smallest in its own
    // shape: the host's window edge stops where the corner does, and a host that opens the editor
    // at its least size (suil's GTK 2 wrapper in Ardour) shows it without bands.
    const float leastScale =
        openingFit > 0.0f ? std::max(X11Window::kLeastFitScale, openingFit) : shapeScales(spec).first;
    int leastWidth = spec.parent != 0 ? int(std::lround(spec.baseWidth * leastScale))
                     : spec.minWidth > 0 ? spec.minWidth : width;
    int leastHeight = spec.parent != 0 ? int(std::lround(spec.baseHeight * leastScale))
                      : spec.minHeight > 0 ? spec.minHeight : height;
    if (openingFit > 0.0f) {
        leastWidth = std::min(leastWidth, int(std::lround(spec.baseWidth * leastScale)));
        leastHeight = std::min(leastHeight, int(std::lround(spec.baseHeight * leastScale)));
    }
    impl->openedWidth = width, impl->openedHeight = height;
    if (spec.parent != 0) impl->hintBase = std::pair(width, height);
    const auto setHints = [&] {
        const bool placed = spec.parent == 0 && (spec.centred || placedOver);
        if (placed) impl->hintPlace = std::pair(x, y);
        impl->setSizeHints({leastWidth, leastHeight},
                           {spec.maxWidth > 0 ? spec.maxWidth : width, spec.maxHeight > 0 ? spec.maxHeight : height},
                           impl->hintPlace, impl->hintBase);
    };
    setHints();
    if (placedOver) {
        // Centred frame on frame: a window manager puts a frame's corner where its window asks to
        // be (the gravity is north-west), so the place asked for is the frame's. The manager sizes
        // the frame by the hints above.
        const Frame around = impl->frameOf(Window(spec.over));
        const Frame own = impl->frameToCome(around);
        const int overWidth = over.width + around.left + around.right;
        const int overHeight = over.height + around.top + around.bottom;
        x = overX - around.left + (overWidth - (width + own.left + own.right)) / 2;
        y = overY - around.top + (overHeight - (height + own.top + own.bottom)) / 2;
        XMoveWindow(d, impl->window, x, y);
        setHints();
    }
    if (trap.failed()) {
        error = "the host's window is not there";
        XDestroyWindow(d, impl->window);
        impl->window = 0;
        return nullptr;
    }
    XWindowAttributes created{};
    XGetWindowAttributes(d, impl->window, &created);
    impl->depth = created.depth;
    impl->xlibSurface = cairo_xlib_surface_create(d, impl->window, impl->visual, width, height);
    XGCValues gcValues{};
    gcValues.foreground = spec.background.hex();
    gcValues.graphics_exposures = False;  // a kept frame is whole: no exposure events for its copies
    impl->keptGc = XCreateGC(d, impl->window, GCForeground | GCGraphicsExposures, &gcValues);
    XMapWindow(d, impl->window);
    XFlush(d);
    // Inside a host's window the host sizes the editor's (and its own) before it calls the editor
    // again: the keeper shows the last frame whole meanwhile. A top-level window hears of its size
    // on the thread that draws it, which waits on the connection and lays it out at once.
    if (spec.parent != 0) {
        impl->keeper = X11FrameKeeper::start(DisplayString(d), impl->window, impl->parent);
        if (impl->keeper) impl->keepFrameWhenResized(true);
    }
    impl->screenFit = openingFit;
    auto window = std::unique_ptr<X11Window>(new X11Window(std::move(impl), spec));
    window->layout(width, height);
    return window;
}

X11Window::X11Window(std::unique_ptr<Impl> impl, const WindowSpec& spec)
    : WindowCore(spec.baseWidth, spec.baseHeight, fontMeasurer()),
      impl_(std::move(impl)),
      spec_(spec),
      graphics_(spec.baseWidth, spec.baseHeight) {
    choosers().setParentWindow([this] { return topLevelWindow(); });
}

X11Window::~X11Window() {
    detach();
    // A drag still going ends with the window: the pointer is let go and the target told.
    impl_->drag.abandon();
}

unsigned long X11Window::windowId() const { return impl_->window; }

unsigned long X11Window::topLevelWindow() const {
    const Impl& x = *impl_;
    if (spec_.parent == 0) return x.window;
    // The host's windows may go meanwhile.
    XErrorTrap trap(x.display);
    const Atom wmState = x.intern("WM_STATE");
    Window w = x.window;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, up = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(x.display, w, &root, &up, &children, &count)) return 0;
        if (children) XFree(children);
        // A window manager marks the top-level windows it manages (WM_STATE) and puts them in
        // frames of its own; without one a top-level window is a child of the root.
        Atom type = None;
        int format = 0;
        std::string bytes;
        if (w != x.window && x.readProperty(w, wmState, type, format, bytes, false)) return w;
        if (up == root || up == 0) return trap.failed() ? 0 : w;
        w = up;
    }
    return 0;
}

bool X11Window::raise(unsigned long windowId) {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) return false;
    bool exists = false;
    {
        // A window that has gone away is an answer here, not a fatal error.
        XErrorTrap trap(d);
        XWindowAttributes attributes{};
        exists = windowId != 0 && XGetWindowAttributes(d, Window(windowId), &attributes) != 0;
        if (exists) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = Window(windowId);
            event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;  // from a pager: the request stands for the user
            event.xclient.data.l[1] = CurrentTime;
            const Window root = DefaultRootWindow(d);
            XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XMapRaised(d, Window(windowId));
        }
    }
    XCloseDisplay(d);
    return exists;
}

double X11Window::now() const { return steadySeconds(); }

void X11Window::layout(int width, int height) {
    windowWidth_ = width;
    windowHeight_ = height;
    // Inside a host's window the editor is laid out in the part of ours that the host's shows.
    const Impl::ShownArea shown = impl_->shown = impl_->shownArea(width, height);
    // The editor's surface stays within the limits, one uniform scale shows the whole editor.
    const FramePlace place = placeFrame(frameLimits(), {shown.left, shown.top, shown.width, shown.height});
    originX_ = place.surface.left, originY_ = place.surface.top;
    graphics_.setSurface(place.surface.width, place.surface.height, place.scale, place.offsetX, place.offsetY);
    if (!drawnOnce_) onScreen_ = {place.editorLeft(), place.editorTop(), place.scale};
    // Inside a host's window ours may have been destroyed by the host: then the window's requests
    // fail, and so do those Cairo makes here (it frees what an earlier frame left).
    XErrorTrap trap(impl_->display);
    cairo_xlib_surface_set_size(impl_->xlibSurface, std::min(width, kMaxXlibSide), std::min(height, kMaxXlibSide));
    // The area around the surface, and where it stood before, shows the background: painted with
    // the next frame, so that nothing shows background for as long as a frame takes to draw. The
    // pointer is read against the new layout once that frame is on the screen.
    exposed_ = true;
}

void X11Window::findPointer() {
    // The editor moved under a pointer that may not have moved, which sends no motion: the
    // server says where the pointer is now.
    Impl& x = *impl_;
    std::optional<XErrorTrap> trap;
    if (spec_.parent != 0) trap.emplace(x.display);  // the host's window may have gone
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, px = -1, py = -1;
    unsigned mask = 0;
    const bool onScreen = XQueryPointer(x.display, x.window, &root, &child, &rootX, &rootY, &px, &py, &mask);
    const bool inside = onScreen && px >= 0 && py >= 0 && px < windowWidth_ && py < windowHeight_;
    pointerMovedUnder(inside, editorX(px), editorY(py));
}

// Where the screen is smaller than the least size, the least the editor's shape takes there.
int X11Window::minWidth() const {
    const int least = spec_.minWidth > 0 ? spec_.minWidth : int(spec_.baseWidth);
    return impl_->screenFit > 0.0f ? std::min(least, int(std::lround(spec_.baseWidth * leastScale()))) : least;
}
int X11Window::minHeight() const {
    const int least = spec_.minHeight > 0 ? spec_.minHeight : int(spec_.baseHeight);
    return impl_->screenFit > 0.0f ? std::min(least, int(std::lround(spec_.baseHeight * leastScale()))) : least;
}

float X11Window::leastScale() const {
    const float shape = shapeScales(spec_).first;
    const float fit = impl_->screenFit;
    return fit > 0.0f ? std::min(shape, std::max(kLeastFitScale, fit)) : shape;
}

void X11Window::setSizeHints() {
    Impl& x = *impl_;
    const float least = leastScale();
    const bool smaller = x.screenFit > 0.0f && least < shapeScales(spec_).first;
    // Held in a host's window the least is the corner's, the editor in its own shape; a host that
    // reads the base size as the size it prefers is given the least where the screen is small.
    const int leastWidth = spec_.parent != 0 ? int(std::lround(spec_.baseWidth * least)) : minWidth();
    const int leastHeight = spec_.parent != 0 ? int(std::lround(spec_.baseHeight * least)) : minHeight();
    std::optional<std::pair<int, int>> base = x.hintBase;
    if (base && smaller) base = std::pair(std::min(base->first, leastWidth), std::min(base->second, leastHeight));
    XErrorTrap trap(x.display);  // inside a host's window ours may have gone
    x.setSizeHints({leastWidth, leastHeight},
                   {spec_.maxWidth > 0 ? spec_.maxWidth : x.openedWidth, spec_.maxHeight > 0 ? spec_.maxHeight : x.openedHeight},
                   x.hintPlace, base);
}
FrameLimits X11Window::frameLimits() const {
    return {spec_.baseWidth, spec_.baseHeight, minWidth(), minHeight(), maxWidth(), maxHeight()};
}

int X11Window::maxWidth() const { return spec_.maxWidth > 0 ? spec_.maxWidth : int(spec_.baseWidth); }
int X11Window::maxHeight() const { return spec_.maxHeight > 0 ? spec_.maxHeight : int(spec_.baseHeight); }

void X11Window::resize(int width, int height) {
    if (spec_.parent != 0) {
        // The editor never lays out larger than the host's window, whatever size it is told.
        int hostWidth = 0, hostHeight = 0;
        if (!impl_->serverSize(impl_->parent, hostWidth, hostHeight)) return;
        takeHostSize(std::min(width, hostWidth), std::min(height, hostHeight));
        return;
    }
    setSize(width, height);
}

bool X11Window::setSize(int width, int height) {
    width = std::clamp(width, minWidth(), std::max(minWidth(), maxWidth()));
    height = std::clamp(height, minHeight(), std::max(minHeight(), maxHeight()));
    if (width == windowWidth_ && height == windowHeight_) return false;
    {
        // Inside a host's window ours may have been destroyed by the host (or anyone).
        XErrorTrap trap(impl_->display);
        XResizeWindow(impl_->display, impl_->window, unsigned(width), unsigned(height));
    }
    layout(width, height);
    return true;
}

void X11Window::askForSize(int width, int height) {
    Impl& x = *impl_;
    if (width == x.askedWidth && height == x.askedHeight) return;
    x.askedWidth = width, x.askedHeight = height;
    const bool grows = width >= windowWidth_ && height >= windowHeight_;
    if (spec_.parent == 0) {
        // A window that grows keeps its last frame, whole, until the next one is painted; one that
        // shrinks shows its background meanwhile, never the part of a larger frame that still fits.
        x.keepFrameWhenResized(grows);
        if (setSize(width, height) && sizeListener_) sizeListener_(windowWidth_, windowHeight_);
        return;
    }
    // Inside a host's window the editor takes only the sizes the host gives its window.
    if (x.hostTop == 0) {
        x.keepFrameWhenResized(grows);
        if (sizeListener_) sizeListener_(width, height);
        return;
    }
    // A size smaller than the frame: the smaller frame is painted at once at the top left of the
    // editor's window, the rest of it background, before the host's window shrinks, so that window
    // never clips a frame and nothing waits for the next round of events (a host busy sizing its
    // window may call none until the pointer rests). The editor's own window shrinks when the
    // host's does: shrunk first, it would leave the host's window showing what it held before.
    if (width < pixelWidth() || height < pixelHeight()) {
        layoutAgain(windowWidth_, windowHeight_);
        if (shown_) paint();
    }
    // Whatever size the host gives the editor's window meanwhile (the one asked, or one it has not
    // caught up from), the frame at the size asked stays whole at its top left until the next.
    x.keepFrameWhenResized(true);
    // What the host's windows uncover as they grow shows the cover until the editor's window
    // follows them (a window of the editor's grown past the host's would be moved by a host that
    // centres it, its frame with it, under the cover).
    x.cover.reach(width, height);
    // The host's top-level window is sized by as much as the editor asks to change, as its edge
    // would be: hosts that hold the editor in a GTK socket (suil's wrappers) take ui:resize as a
    // least size at most, and GTK never shrinks a window to a smaller one. The host hears the size
    // once the corner is let go: suil's wrappers answer ui:resize by sizing the editor's window to
    // the room their host's window had so far, which undoes a shrink until that window follows.
    XErrorTrap trap(x.display);
    XResizeWindow(x.display, x.hostTop, unsigned(std::max(1, x.hostTopWidth + width - x.hostAreaWidth)),
                  unsigned(std::max(1, x.hostTopHeight + height - x.hostAreaHeight)));
    XFlush(x.display);
}

void X11Window::takeHostSize(int width, int height) {
    Impl& x = *impl_;
    if (!x.holdsAskedSize()) {
        if (!setSize(width, height)) layoutAgain(windowWidth_, windowHeight_);
        return;
    }
    // While the corner sizes the host's window the editor's takes its size, the frame in it no
    // larger than asked (shownArea). After a size of the host's own, its window that holds the
    // editor at a new size larger than the size expected, and whole inside its top-level window,
    // is the host's layout: what it holds beside the editor changed.
    const bool laidOut = x.hostSizing && (width != x.hostAreaWidth || height != x.hostAreaHeight) &&
                         (width > x.askedWidth || height > x.askedHeight) && x.insideTop(width, height);
    const bool caughtUp = (width == x.askedWidth && height == x.askedHeight) || laidOut;
    if (!setSize(width, height)) layoutAgain(windowWidth_, windowHeight_);
    if (x.settling && caughtUp) settleCorner();
}

void X11Window::settleCorner() {
    Impl& x = *impl_;
    x.settling = false;
    x.hostSizing = false;
    x.hostTop = 0;  // the cover goes with the next frame
    // The editor's window takes the host's size with its frame kept (a host that kept its own size
    // leaves it larger), and then forgets its contents again: a size a host or a person sets may
    // be smaller.
    int width = 0, height = 0;
    if (x.serverSize(x.parent, width, height)) {
        takeHostSize(width, height);
        // The host's top-level window's size as it is now. What it holds beside the editor is
        // measured where the host rests (fitTheScreen): its edge may be moving on meanwhile.
        int topWidth = 0, topHeight = 0;
        if (x.watchedTop != 0 && x.serverSize(x.watchedTop, topWidth, topHeight))
            x.watchedWidth = topWidth, x.watchedHeight = topHeight;
    } else {
        layoutAgain(windowWidth_, windowHeight_);
    }
    x.keepFrameWhenResized(false);
}

void X11Window::fitTheScreen() {
    Impl& x = *impl_;
    if (!spec_.resizer || x.resizing || x.settling) return;
    const Window top = spec_.parent == 0 ? x.window : Window(topLevelWindow());
    if (top == 0) return;
    const Window area = spec_.parent != 0 ? x.parent : x.window;
    int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0, topX = 0, topY = 0;
    XWindowAttributes topIs{};
    {
        XErrorTrap trap(x.display);  // the host's windows may go meanwhile
        Window child = 0;
        if (!XGetWindowAttributes(x.display, top, &topIs) || topIs.map_state != IsViewable ||
            !XTranslateCoordinates(x.display, area, x.root, 0, 0, &areaX, &areaY, &child) ||
            !XTranslateCoordinates(x.display, top, x.root, 0, 0, &topX, &topY, &child) || trap.failed() ||
            !x.serverSize(area, areaWidth, areaHeight))
            return;
        // The host's top-level window is followed from now on: a size it takes is the host's.
        if (spec_.parent != 0 && top != x.watchedTop) XSelectInput(x.display, top, StructureNotifyMask);
    }
    // What the host's top-level window holds beside the editor is measured where the host is at
    // rest: where it and the host's window that holds the editor kept their sizes since the last
    // look and over kRestRounds of the host's calls (a host that sizes its windows lays them out
    // one after another, a turn or more apart, however long a turn lasts). Until then only where
    // that window stands in it is known, and nothing of the host's is taken to lie right of or
    // below it.
    const std::array<int, 4> looked{topIs.width, topIs.height, areaWidth, areaHeight};
    const int areaLeft = areaX - topX, areaTop = areaY - topY;
    if (looked != x.lookedAt) x.lookedAtRound = x.rounds;
    if (top == x.watchedTop && looked == x.lookedAt && x.rounds - x.lookedAtRound >= kRestRounds)
        x.noteTopExtra(topIs.width, topIs.height, areaWidth, areaHeight, areaLeft, areaTop);
    else if (top != x.watchedTop)
        x.noteTopExtra(areaLeft + areaWidth, areaTop + areaHeight, areaWidth, areaHeight, areaLeft, areaTop);
    x.lookedAt = looked;
    x.watchedTop = spec_.parent != 0 ? top : 0;
    x.watchedWidth = topIs.width, x.watchedHeight = topIs.height;
    // The window with its manager's frame, and what it shows beside the editor's area (the
    // host's, the frame), in the work area of its monitor.
    const Frame frame = x.frameOf(top);
    const ScreenRect window{topX - frame.left, topY - frame.top, topX + topIs.width + frame.right,
                            topY + topIs.height + frame.bottom};
    const ScreenRect work = workAreaHolding(x, window);
    if (work.empty()) return;
    const float fit = std::min(float(work.width() - (window.width() - areaWidth)) / spec_.baseWidth,
                               float(work.height() - (window.height() - areaHeight)) / spec_.baseHeight);
    // Where the least size fits, it is the editor's own again; where it does not, it only drops (a
    // host may hold the least it had when it showed the editor, as suil's GTK 2 wrapper does).
    const float before = leastScale();
    const bool small = fit < shapeScales(spec_).first;
    x.screenFit = !small ? 0.0f : x.screenFit > 0.0f ? std::min(x.screenFit, fit) : std::max(fit, 0.01f);
    const float least = leastScale();
    if (std::fabs(least - before) > 1e-4f) setSizeHints();
    // Where the least size cannot fit, a window larger than the work area shrinks into it, the
    // editor in its shape at the least that fits; where it fits again (the window moved to a larger
    // monitor), an editor smaller than it grows to it. A few times for each size and work area (a
    // manager keeps a window at the host's least size until the host has heard of the editor's):
    // a host that keeps its size is not asked on and on. Otherwise the window's size is its host's
    // or its user's.
    const int width = int(std::lround(spec_.baseWidth * least)), height = int(std::lround(spec_.baseHeight * least));
    const bool tooLarge = window.width() > work.width() || window.height() > work.height();
    const bool shrinks = small && tooLarge && (areaWidth > width || areaHeight > height);
    const bool grows = !small && before < least && (areaWidth < width || areaHeight < height);
    if (!shrinks && !grows) return;
    const std::array<int, 6> state{window.width(), window.height(), work.left, work.top, work.right, work.bottom};
    if (state != x.shrunkFor) x.shrinkTries = 0;
    if (x.shrinkTries >= kShrinkTries) return;
    x.shrunkFor = state;
    ++x.shrinkTries;
    if (x.sizeKeptByManager(top)) {
        // Maximised: the manager fits it once the host's least size is the editor's new one.
        if (spec_.parent != 0 && sizeListener_) sizeListener_(width, height);
        return;
    }
    chooseSize(width, height);
}

void X11Window::followHostTop(int width, int height) {
    Impl& x = *impl_;
    const bool changed = width != x.watchedWidth || height != x.watchedHeight;
    x.watchedWidth = width, x.watchedHeight = height;
    // The corner's sizes, and the host's windows catching up with them, are the corner's.
    if (!changed || !shown_ || x.resizing || (x.settling && !x.hostSizing)) return;
    const int areaWidth = width - x.topExtraWidth, areaHeight = height - x.topExtraHeight;
    if (areaWidth <= 0 || areaHeight <= 0) return;
    if (!x.hostSizing) {
        // As after the corner: the frame is kept whole until the host's window that holds the
        // editor has the size (or a larger one, or a second has passed), with the cover over what the
        // host's windows show beside it.
        x.cover.remove();
        x.hostTop = x.watchedTop;
        x.hostTopWidth = width, x.hostTopHeight = height;
        x.hostAreaWidth = windowWidth_, x.hostAreaHeight = windowHeight_;
        x.cover.place(x.hostTop, x.parent, spec_.background.hex());
        {
            XErrorTrap trap(x.display);  // the host's windows may go meanwhile
            x.cover.leaveOut(x.shown.windowX + originX_, x.shown.windowY + originY_, pixelWidth(), pixelHeight());
        }
        x.keepFrameWhenResized(true);
        x.hostSizing = x.settling = true;
    }
    x.settleUntil = now() + kSettleSeconds;
    x.settleRounds = 0;
    x.askedWidth = areaWidth, x.askedHeight = areaHeight;
    {
        XErrorTrap trap(x.display);
        x.cover.reach(areaWidth, areaHeight);
    }
    // A size smaller than the frame: the smaller frame is drawn at once at the top left of the
    // editor's window, before the host's windows shrink around it.
    if (areaWidth < pixelWidth() || areaHeight < pixelHeight()) {
        layoutAgain(windowWidth_, windowHeight_);
        paint();
    }
    int areaNowWidth = 0, areaNowHeight = 0;
    if (x.serverSize(x.parent, areaNowWidth, areaNowHeight)) takeHostSize(areaNowWidth, areaNowHeight);
}

void X11Window::holdCorner(int rootX, int rootY) {
    Impl& x = *impl_;
    x.resizing = true;
    x.cornerPress = true;
    x.resizeStartX = rootX, x.resizeStartY = rootY;
    beginSizing();
}

void X11Window::chooseSize(int width, int height) {
    Impl& x = *impl_;
    beginSizing();
    if (x.cornerFixed) return;
    x.resizing = true;
    askForSize(width, height);
    letGoOfCorner();
}

void X11Window::beginSizing() {
    Impl& x = *impl_;
    x.resizeStartW = pixelWidth(), x.resizeStartH = pixelHeight();
    x.askedWidth = pixelWidth(), x.askedHeight = pixelHeight();
    x.cover.remove();
    x.hostTop = 0;
    x.settling = false;
    x.hostSizing = false;
    const Window top = spec_.parent == 0 ? x.window : Window(topLevelWindow());
    x.cornerFixed = top != 0 && x.sizeKeptByManager(top);
    x.cornerReach = cornerReach(top);
    if (spec_.parent == 0 || x.cornerFixed) return;
    if (top != 0 && x.serverSize(top, x.hostTopWidth, x.hostTopHeight) &&
        x.serverSize(x.parent, x.hostAreaWidth, x.hostAreaHeight))
        x.hostTop = top;
    if (x.hostTop == 0) return;
    x.cover.place(x.hostTop, x.parent, spec_.background.hex());
    XErrorTrap trap(x.display);  // the host's windows may go meanwhile
    x.cover.leaveOut(x.shown.windowX + originX_, x.shown.windowY + originY_, pixelWidth(), pixelHeight());
}

void X11Window::pointerGrabEnded() {
    // The grab of a press ends with its release, which came first; a grab that ends otherwise (the
    // window unmapped or hidden under the pointer) ends the drag of the corner.
    if (impl_->resizing) letGoOfCorner();
}

void X11Window::lookAtTheCornersButton() {
    // A release the window will never see (it went to another window once ours was unmapped or its
    // host's window minimised) ends the drag too.
    Impl& x = *impl_;
    bool held = false;
    {
        XErrorTrap trap(x.display);  // inside a host's window ours may have gone
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, px = 0, py = 0;
        unsigned mask = 0;
        XWindowAttributes attributes{};
        XQueryPointer(x.display, x.window, &root, &child, &rootX, &rootY, &px, &py, &mask);
        held = (mask & Button1Mask) && XGetWindowAttributes(x.display, x.window, &attributes) &&
               attributes.map_state == IsViewable && !trap.failed();
    }
    if (!held) letGoOfCorner();
}

float X11Window::cornerReach(unsigned long top) const {
    const Impl& x = *impl_;
    const float unbounded = shapeScales(spec_).second;
    if (top == 0) return unbounded;
    // The window that holds the editor's area, and the top-level window around it with the
    // manager's frame, on the screen.
    const Window area = spec_.parent != 0 ? x.parent : x.window;
    int areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0, topX = 0, topY = 0, topWidth = 0, topHeight = 0;
    {
        XErrorTrap trap(x.display);  // the host's windows may go meanwhile
        Window child = 0;
        if (!XTranslateCoordinates(x.display, area, x.root, 0, 0, &areaX, &areaY, &child) ||
            !XTranslateCoordinates(x.display, Window(top), x.root, 0, 0, &topX, &topY, &child) || trap.failed() ||
            !x.serverSize(area, areaWidth, areaHeight) || !x.serverSize(Window(top), topWidth, topHeight))
            return unbounded;
    }
    const Frame frame = x.frameOf(Window(top));
    const ScreenRect window{topX - frame.left, topY - frame.top, topX + topWidth + frame.right,
                            topY + topHeight + frame.bottom};
    const ScreenRect work = workAreaHolding(x, window);
    // What the window shows right of and below the area (the host's, the frame) moves with the
    // corner: the area's right and bottom edges stop that far inside the work area's.
    const int widest = work.right - (window.right - (areaX + areaWidth)) - areaX;
    const int tallest = work.bottom - (window.bottom - (areaY + areaHeight)) - areaY;
    return std::min(float(widest) / spec_.baseWidth, float(tallest) / spec_.baseHeight);
}

void X11Window::letGoOfCorner() {
    Impl& x = *impl_;
    x.resizing = false;
    const bool told = x.hostTop == 0;  // told at every step
    exposed_ = true;
    const bool moved = x.askedWidth != x.resizeStartW || x.askedHeight != x.resizeStartH;
    if (spec_.parent != 0 && !told && moved && sizeListener_) sizeListener_(x.askedWidth, x.askedHeight);
    if (told) {
        x.keepFrameWhenResized(false);  // a size a host or a person sets may be smaller
        layoutAgain(windowWidth_, windowHeight_);
        return;
    }
    // The host's windows reach the size asked some rounds later, one after another (a host's
    // top-level window before the one that holds the editor). Until they do, the editor stays as
    // it was while held: its frame no larger than asked and kept whole at its window's top left
    // whatever size the host gives that window, never laid out larger and then cut, nor cleared.
    x.settling = true;
    x.settleUntil = now() + kSettleSeconds;
    x.settleRounds = 0;
    int width = 0, height = 0;
    if (x.serverSize(x.parent, width, height)) takeHostSize(width, height);
}

void X11Window::paint() {
    graphics_.beginFrame(spec_.background);
    drawFrame(graphics_, now());
    if (spec_.resizer) {
        // The corner resizer, drawn over everything in the editor's bottom-right corner.
        const float w = spec_.baseWidth, h = spec_.baseHeight, s = kResizerSize;
        const Color c = impl_->resizing ? Color(110, 255, 255, 255)
                        : impl_->resizerHover ? Color(50, 255, 255, 255)
                                              : Color(10, 0, 0, 0);
        graphics_.fillTriangle(c, w, h - s, w, h, w - s, h);
    }
    graphics_.endFrame();
    exposed_ = false;
    show();
}

cairo_surface_t* X11Window::staged(bool again) {
    Impl& x = *impl_;
    cairo_surface_t* frame = graphics_.surface();
    const int width = cairo_image_surface_get_width(frame), height = cairo_image_surface_get_height(frame);
    if (x.stage == nullptr || cairo_image_surface_get_width(x.stage) != width ||
        cairo_image_surface_get_height(x.stage) != height) {
        if (x.stage != nullptr) {
            XSync(x.display, False);  // the server is done with the last one
            cairo_surface_destroy(x.stage);
        }
        x.stage = cairo_surface_create_similar_image(x.xlibSurface, CAIRO_FORMAT_RGB24, width, height);
        again = false;
    }
    if (!again) {
        cairo_t* cr = cairo_create(x.stage);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    return x.stage;
}

Pixmap X11Window::readyFrame() {
    Impl& x = *impl_;
    Impl::KeptFrame& next = x.kept[x.nextFrame()];
    if (next.width != pixelWidth() || next.height != pixelHeight()) {
        if (next.surface != nullptr) cairo_surface_destroy(next.surface);
        if (next.pixmap != 0) XFreePixmap(x.display, next.pixmap);
        next.width = pixelWidth(), next.height = pixelHeight();
        next.pixmap = XCreatePixmap(x.display, x.window, unsigned(next.width + 2), unsigned(next.height + 2),
                                    unsigned(x.depth));
        next.surface = cairo_xlib_surface_create(x.display, next.pixmap, x.visual, next.width + 2, next.height + 2);
        // The band around the frame stays the background.
        XFillRectangle(x.display, next.pixmap, x.keptGc, 0, 0, unsigned(next.width + 2), unsigned(next.height + 2));
    }
    cairo_t* cr = cairo_create(next.surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, staged(false), 1, 1);
    cairo_rectangle(cr, 1, 1, next.width, next.height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(next.surface);
    return next.pixmap;
}

void X11Window::show(bool again) {
    reshow_ = false;
    if (cairo_surface_status(graphics_.surface()) != CAIRO_STATUS_SUCCESS) return;
    Impl& x = *impl_;
    // Inside a host's window ours goes with the host's when that closes first (the cover with it).
    std::optional<XErrorTrap> trap;
    if (spec_.parent != 0) trap.emplace(impl_->display);
    const Impl::KeptFrame& shown = x.kept[x.shownFrame];
    again = again && shown.width == pixelWidth() && shown.height == pixelHeight();
    // The frame is made ready beside the one shown, and the server has it before the window draws:
    // the frame keeper waits no longer than the window takes to draw.
    const Pixmap frame = again ? shown.pixmap : readyFrame();
    // What the frame keeper is told of the frame.
    const auto told = [&] {
        X11FrameKeeper::Shown f;
        f.pixmap = frame;
        f.place = {{originX_, originY_, pixelWidth(), pixelHeight()}, graphics_.scale(), graphics_.offsetX(),
                   graphics_.offsetY()};
        f.limits = frameLimits();
        if (x.holdsAskedSize()) f.mostWidth = x.askedWidth, f.mostHeight = x.askedHeight;
        f.covered = x.cover.up();
        if (f.covered) f.hole = x.cover.hole();
        f.top = x.watchedTop;
        f.topWidth = x.watchedWidth, f.topHeight = x.watchedHeight;
        f.topExtraWidth = x.topExtraWidth, f.topExtraHeight = x.topExtraHeight;
        f.areaLeft = x.topAreaLeft, f.areaTop = x.topAreaTop;
        f.background = spec_.background.hex();
        return f;
    };
    std::unique_lock<std::mutex> hold;
    if (x.keeper) {
        XSync(x.display, False);
        hold = x.keeper->hold();
        if (!x.keeper->fits(told())) {
            // Laid out for sizes the host has left since it was drawn: the keeper shows it scaled
            // where it belongs, and the window lays out anew as it reads those sizes.
            if (!again) x.shownFrame = x.nextFrame();
            x.shownOrder = x.keeper->keepInstead(told());
            return;
        }
    }
    // The cover leaves out the frame shown and the one about to be, and then only the new one: a
    // frame that grows is never covered, one that shrinks never cut before it is replaced.
    const int frameX = x.shown.windowX + originX_, frameY = x.shown.windowY + originY_;
    if (!again) x.cover.leaveOut(frameX, frameY, pixelWidth(), pixelHeight(), true);
    // Its surround and itself reach the window together.
    PixelArea bands[4];
    const int count = bandsAround(std::min(windowWidth_, kMaxXlibSide), std::min(windowHeight_, kMaxXlibSide),
                                  {originX_, originY_, pixelWidth(), pixelHeight()}, bands);
    for (int i = 0; i < count; ++i)
        XFillRectangle(x.display, x.window, x.keptGc, bands[i].left, bands[i].top, unsigned(bands[i].width),
                       unsigned(bands[i].height));
    XCopyArea(x.display, frame, x.window, x.keptGc, 1, 1, unsigned(pixelWidth()), unsigned(pixelHeight()), originX_,
              originY_);
    if (!again) x.cover.leaveOut(frameX, frameY, pixelWidth(), pixelHeight());
    if (!again) x.shownFrame = x.nextFrame();
    // From now on the pointer is read against this frame; one that moved under a still pointer
    // sends no motion, so the server is asked where the pointer is.
    const Shown now{float(originX_) + graphics_.offsetX(), float(originY_) + graphics_.offsetY(), graphics_.scale()};
    const bool moved = drawnOnce_ && now != onScreen_;
    onScreen_ = now;
    drawnOnce_ = true;
    // Once the host has caught up (or will not), its windows show the editor whole again.
    if (x.cover.up() && !x.holdsAskedSize()) x.cover.remove();
    XFlush(impl_->display);
    if (x.keeper) {
        XSync(x.display, False);  // drawn before the keeper may draw
        x.shownOrder = x.keeper->shown(told());
        hold.unlock();
    }
    if (moved) findPointer();
}

void X11Window::onFrameKept() {
    Impl& x = *impl_;
    const std::optional<X11FrameKeeper::Drawn> drawn = x.keeper ? x.keeper->drawn(++x.keptSeen) : std::nullopt;
    // A frame of the window's own shown since stands over it.
    if (!drawn || drawn->order < x.shownOrder) return;
    x.shownOrder = drawn->order;
    const Shown now{drawn->left, drawn->top, drawn->scale};
    if (now == onScreen_) return;
    onScreen_ = now;
    findPointer();
}

bool X11Window::processEvents() {
    if (closed_) return false;
    ++impl_->rounds;
    while (!closed_ && XPending(impl_->display) > 0) {
        XEvent event;
        XNextEvent(impl_->display, &event);
        if (!onDragOutEvent(event)) handle(event);
    }
    advanceDragOut();
    if (impl_->resizing) lookAtTheCornersButton();
    const double t = now();
    if (impl_->settling && ++impl_->settleRounds >= kSettleRounds && t >= impl_->settleUntil) settleCorner();
    if (t - lastIdle_ >= kIdleMs / 1000.0) {
        lastIdle_ = t;
        idle(t);
    }
    keepChooserAbove(t);
    if (shown_ && t >= impl_->nextScreenLook) {
        impl_->nextScreenLook = t + kScreenLookSeconds;
        fitTheScreen();
    }
    // Nothing is drawn before the window is first shown. Pixels lost to an exposure alone are
    // shown again from the last frame.
    if (!closed_ && shown_ && (exposed_ || needsFrame())) paint();
    else if (!closed_ && reshow_) show(true);
    if (impl_->keeper) impl_->keeper->round();
    return !closed_;
}

void X11Window::run(const std::function<void()>& idleStep) {
    double nextIdle = now();
    while (!closed_) {
        const double t = now();
        if (t >= nextIdle) {
            nextIdle = t + kIdleMs / 1000.0;
            if (idleStep) idleStep();
        }
        if (!processEvents()) break;
        waitForEvents(impl_->display, std::max(1, int((nextIdle - now()) * 1000.0)));
    }
}

void X11Window::keepChooserAbove(double seconds) {
    const long chooser = choosers().chooserProcess();
    if (chooser <= 0 || seconds < nextChooserLook_) return;
    nextChooserLook_ = seconds + kChooserLookSeconds;
    if (const unsigned long over = topLevelWindow(); over != 0) impl_->keepProcessAbove(chooser, Window(over));
}

bool X11Window::heldBack(const XEvent& e) const {
    switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case MotionNotify:
        return true;
    case ButtonRelease:
        // The release of a press made before the box opened ends that press.
        return !(e.xbutton.button == Button1 && (impl_->held.left || impl_->cornerPress)) &&
               !(e.xbutton.button == Button3 && impl_->held.right);
    default:
        return false;
    }
}

void X11Window::handle(XEvent& e) {
    if (waiting_ && heldBack(e)) return;
    switch (e.type) {
    case Expose:
        reshow_ = true;
        shown_ = true;
        break;
    case UnmapNotify:
        // An unmapped window has lost the pointer: the corner is let go.
        if (e.xunmap.window == impl_->window && impl_->resizing) letGoOfCorner();
        break;
    case EnterNotify:
        if (e.xcrossing.mode == NotifyGrab || e.xcrossing.mode == NotifyUngrab) pointerGrabEnded();
        break;
    case ConfigureNotify:
        onConfigure(e);
        break;
    case ClientMessage:
        onClientMessage(e);
        break;
    case SelectionNotify:
        onSelectionNotify(e);
        break;
    case PropertyNotify:
        if (e.xproperty.window == impl_->window && e.xproperty.atom == impl_->atom.frameKept) onFrameKept();
        else onPasteStep(e);
        break;
    case ButtonPress:
        onButtonPress(e);
        break;
    case ButtonRelease:
        onButtonRelease(e);
        break;
    case MotionNotify:
        onMotion(e);
        break;
    case FocusOut:
        if (e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer) impl_->keyFocus = false;
        break;
    case LeaveNotify:
        if (e.xcrossing.mode == NotifyGrab || e.xcrossing.mode == NotifyUngrab) pointerGrabEnded();
        if (impl_->resizerHover) impl_->resizerHover = false, exposed_ = true;
        if (!impl_->held.left && !impl_->held.right) mouseLeave();
        break;
    case KeyPress:
    case KeyRelease:
        onKey(e);
        break;
    default:
        break;
    }
}

float X11Window::editorX(int px) const { return (float(px) - onScreen_.left) / onScreen_.scale; }

float X11Window::editorY(int py) const { return (float(py) - onScreen_.top) / onScreen_.scale; }

MouseMod X11Window::modifiers(unsigned state) const {
    MouseMod m = impl_->held;
    m.shift = state & ShiftMask;
    m.ctrl = state & ControlMask;
    m.alt = state & Mod1Mask;
    return m;
}

bool X11Window::inResizer(float ex, float ey) const {
    return spec_.resizer && ex >= spec_.baseWidth - kResizerSize && ex < spec_.baseWidth &&
           ey >= spec_.baseHeight - kResizerSize && ey < spec_.baseHeight;
}

void X11Window::onConfigure(XEvent& e) {
    const XConfigureEvent& c = e.xconfigure;
    // Any client can send a configure with any size in it (none, one no screen has, one the
    // window does not have): the sizes are the server's.
    int width = 0, height = 0;
    if (c.window == impl_->window) {
        if (impl_->serverSize(impl_->window, width, height)) layoutAgain(width, height);
    } else if (c.window == impl_->parent && spec_.parent != 0) {
        // The host's window changed: the editor takes its size (or, kept within the limits,
        // shows in another part of its window).
        if (impl_->serverSize(impl_->parent, width, height)) takeHostSize(width, height);
    } else if (c.window == impl_->watchedTop && spec_.parent != 0) {
        if (impl_->serverSize(impl_->watchedTop, width, height)) followHostTop(width, height);
    }
}

void X11Window::layoutAgain(int width, int height) {
    if (width != windowWidth_ || height != windowHeight_ || impl_->shownArea(width, height) != impl_->shown)
        layout(width, height);
}

void X11Window::onClientMessage(XEvent& e) {
    Impl& x = *impl_;
    const XClientMessageEvent& m = e.xclient;
    if (m.message_type == x.atom.wmProtocols && Atom(m.data.l[0]) == x.atom.wmDelete) {
        closed_ = true;
        return;
    }
    if (m.message_type != x.atom.xdndEnter && m.message_type != x.atom.xdndPosition &&
        m.message_type != x.atom.xdndLeave && m.message_type != x.atom.xdndDrop)
        return;
    // The source is another client's window: when it has gone, its drop is refused.
    XErrorTrap trap(x.display);
    onDropMessage(e);
    if (trap.failed()) {
        x.dropSource = 0;
        x.dropAccepted = false;
    }
}

void X11Window::onDropMessage(const XEvent& e) {
    Impl& x = *impl_;
    const XClientMessageEvent& m = e.xclient;
    if (m.message_type == x.atom.xdndEnter) {
        x.dropSource = Window(m.data.l[0]);
        x.dropAccepted = false;
        std::vector<Atom> types = {Atom(m.data.l[2]), Atom(m.data.l[3]), Atom(m.data.l[4])};
        if (m.data.l[1] & 1) {
            Atom type = None;
            int format = 0;
            std::string bytes;
            if (x.readProperty(x.dropSource, x.atom.xdndTypeList, type, format, bytes, false) && format == 32)
                types.assign(reinterpret_cast<const long*>(bytes.data()),
                             reinterpret_cast<const long*>(bytes.data()) + bytes.size() / sizeof(long));
        }
        x.dropAccepted = std::find(types.begin(), types.end(), x.atom.uriList) != types.end();
    } else if (m.message_type == x.atom.xdndPosition) {
        x.dropSource = Window(m.data.l[0]);
        x.sendClient(x.dropSource, x.atom.xdndStatus, long(x.window), x.dropAccepted ? 1 : 0, 0, 0,
                     x.dropAccepted ? long(x.atom.xdndActionCopy) : 0);
    } else if (m.message_type == x.atom.xdndLeave) {
        x.dropSource = 0;
    } else if (m.message_type == x.atom.xdndDrop) {
        x.dropSource = Window(m.data.l[0]);
        x.dropTime = Time(m.data.l[2]);
        if (x.dropAccepted) {
            XConvertSelection(x.display, x.atom.xdndSelection, x.atom.uriList, x.atom.xdndSelection, x.window,
                              x.dropTime);
        } else {
            x.sendClient(x.dropSource, x.atom.xdndFinished, long(x.window), 0, 0, 0, 0);
        }
    }
}

void X11Window::onSelectionNotify(XEvent& e) {
    Impl& x = *impl_;
    const XSelectionEvent& s = e.xselection;
    if (s.selection == x.atom.clipboard) return onPasteReply(e);
    // The finished message goes to the drop's source, which may have gone meanwhile.
    XErrorTrap trap(x.display);
    Atom type = None;
    int format = 0;
    std::string bytes;
    const bool have = s.property != None && x.readProperty(x.window, s.property, type, format, bytes, true);
    if (s.selection == x.atom.xdndSelection) {
        const DroppedFiles files = readFileUriList(have ? bytes : std::string());
        if (!files.refused.empty())
            showNotice("Not opened: the file name is not valid UTF-8: " + files.refused.front(), now());
        if (!files.paths.empty()) drop(files.paths);
        if (x.dropSource != 0)
            x.sendClient(x.dropSource, x.atom.xdndFinished, long(x.window), files.paths.empty() ? 0 : 1,
                         files.paths.empty() ? 0 : long(x.atom.xdndActionCopy), 0, 0);
        x.dropSource = 0;
    }
}

void X11Window::onPasteReply(const XEvent& e) {
    Impl& x = *impl_;
    const XSelectionEvent& s = e.xselection;
    if (s.property == None) return;  // the owner has no text for us
    // Inside a host's window ours may have been destroyed by the host.
    XErrorTrap trap(x.display);
    Atom type = None;
    int format = 0;
    std::string bytes;
    if (!x.takeProperty(s.property, kPasteKeepBytes, type, format, bytes)) return;
    if (type == x.atom.incr) {
        // Sent in steps: deleting the property asked for the first, and each comes as its new value.
        x.pasteProperty = s.property;
        x.pasteBytes.clear();
        x.pasteIsText = true;
        return;
    }
    pasteArrived(type == x.atom.utf8String && format == 8, bytes);
}

void X11Window::onPasteStep(const XEvent& e) {
    Impl& x = *impl_;
    const XPropertyEvent& p = e.xproperty;
    if (x.pasteProperty == None || p.window != x.window || p.atom != x.pasteProperty || p.state != PropertyNewValue)
        return;
    XErrorTrap trap(x.display);
    Atom type = None;
    int format = 0;
    std::string bytes;
    // Past what is kept the steps are still taken (the owner waits for each), a few bytes each.
    const std::size_t room = kPasteKeepBytes - std::min(x.pasteBytes.size(), kPasteKeepBytes);
    if (!x.takeProperty(p.atom, std::max<std::size_t>(room, 4), type, format, bytes)) return;
    if (bytes.empty()) {
        // The empty step is the last.
        x.pasteProperty = None;
        pasteArrived(x.pasteIsText, x.pasteBytes);
        x.pasteBytes.clear();
        return;
    }
    x.pasteIsText = x.pasteIsText && type == x.atom.utf8String && format == 8;
    x.pasteBytes.append(bytes, 0, room);
}

void X11Window::pasteArrived(bool text, const std::string& bytes) {
    if (text) paste(bytes);
    else showNotice("Not pasted: what the clipboard holds is not text.", now());
}

void X11Window::onButtonPress(XEvent& e) {
    Impl& x = *impl_;
    const XButtonEvent& b = e.xbutton;
    if (!x.resizing) x.cornerPress = false;  // the corner's release went elsewhere
    if (spec_.parent != 0) {
        XErrorTrap trap(x.display);  // the host's window may not be viewable
        XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
        x.keyFocus = true;
    }
    const float ex = editorX(b.x), ey = editorY(b.y);
    if (b.button == Button4 || b.button == Button5) {
        wheel(ex, ey, modifiers(b.state), b.button == Button4 ? 1.0f : -1.0f);
        return;
    }
    if (b.button != Button1 && b.button != Button3) return;
    if (b.button == Button1 && inResizer(ex, ey)) {
        holdCorner(b.x_root, b.y_root);
        exposed_ = true;
        return;
    }
    (b.button == Button1 ? x.held.left : x.held.right) = true;
    MouseMod m = modifiers(b.state);
    m.left = b.button == Button1;
    m.right = b.button == Button3;
    mouseDown(ex, ey, m, double(b.time) / 1000.0);
}

void X11Window::onButtonRelease(XEvent& e) {
    Impl& x = *impl_;
    const XButtonEvent& b = e.xbutton;
    if (b.button != Button1 && b.button != Button3) return;
    if (x.cornerPress && b.button == Button1) {
        // The corner's press (its drag may have ended already) is not the editor's.
        x.cornerPress = false;
        if (x.resizing) letGoOfCorner();
        return;
    }
    MouseMod m = modifiers(b.state);
    m.left = b.button == Button1;
    m.right = b.button == Button3;
    (b.button == Button1 ? x.held.left : x.held.right) = false;
    mouseUp(editorX(b.x), editorY(b.y), m);
}

void X11Window::onMotion(XEvent& e) {
    Impl& x = *impl_;
    const XMotionEvent& mo = e.xmotion;
    // The corner is held only while its button is: a release that went elsewhere (the window was
    // unmapped, say) ends the drag at the first move without it, and that move sizes nothing.
    if (x.resizing && !(mo.state & Button1Mask)) letGoOfCorner();
    if (x.resizing) {
        // Only the latest of the moves already here counts: each size asked is painted at once.
        if (XEventsQueued(x.display, QueuedAlready) > 0) {
            XEvent next;
            XPeekEvent(x.display, &next);
            if (next.type == MotionNotify && next.xmotion.window == mo.window) return;
        }
        if (x.cornerFixed) return;
        // The editor's shape is kept: the width follows the larger of the two movements. It grows no
        // further than the work area lets it (a window past it already keeps its size).
        const float dx = float(mo.x_root - x.resizeStartX), dy = float(mo.y_root - x.resizeStartY);
        const float grow = std::max(dx, dy * spec_.baseWidth / spec_.baseHeight);
        const float least = leastScale(), most = std::max(least, shapeScales(spec_).second);
        const float start = float(x.resizeStartW) / spec_.baseWidth;
        const float largest = std::max(least, std::min(most, std::max(x.cornerReach, start)));
        const float s = std::clamp((float(x.resizeStartW) + grow) / spec_.baseWidth, least, largest);
        askForSize(int(std::lround(spec_.baseWidth * s)), int(std::lround(spec_.baseHeight * s)));
        return;
    }
    const float ex = editorX(mo.x), ey = editorY(mo.y);
    const bool overResizer = inResizer(ex, ey);
    if (overResizer != x.resizerHover) x.resizerHover = overResizer, exposed_ = true;
    mouseMove(ex, ey, modifiers(mo.state));
}

void X11Window::onKey(XEvent& e) {
    Impl& x = *impl_;
    XKeyEvent& k = e.xkey;
    // An auto-repeated key arrives as release and press at one time: keep only the press.
    if (e.type == KeyRelease && XEventsQueued(x.display, QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(x.display, &next);
        if (next.type == KeyPress && next.xkey.time == k.time && next.xkey.keycode == k.keycode) return;
    }
    char buffer[16];
    KeySym keysym = NoSymbol;
    XLookupString(&k, buffer, sizeof buffer, &keysym, nullptr);
    KeyEvent press;
    press.vk = virtualKeyOfKeysym(keysym);
    press.shift = k.state & ShiftMask;
    press.ctrl = k.state & ControlMask;
    press.alt = k.state & Mod1Mask;
    const std::string text = press.ctrl || press.alt ? std::string() : textOfKeysym(keysym);
    std::memcpy(press.utf8, text.data(), std::min(text.size(), sizeof press.utf8 - 1));
    const bool mine = spec_.parent == 0 || x.keyFocus;
    const bool used = mine && (press.vk != 0 || press.utf8[0] != '\0') && key(press, e.type == KeyRelease);
    if (!used && spec_.parent != 0) {
        // A key the editor declined belongs to the host's window.
        XErrorTrap trap(x.display);
        k.window = x.parent;
        XSendEvent(x.display, x.parent, True, e.type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    }
}

void X11Window::requestPaste() {
    // A paste still coming in steps is given up: the new one replaces it.
    impl_->pasteProperty = None;
    impl_->pasteBytes.clear();
    XErrorTrap trap(impl_->display);
    XConvertSelection(impl_->display, impl_->atom.clipboard, impl_->atom.utf8String, impl_->atom.paste,
                      impl_->window, CurrentTime);
    XFlush(impl_->display);
}

bool X11Window::startFileDrag(std::shared_ptr<const FileInMaking> file, const Rect&) {
    // The press that started it: its button's release is the drop.
    const unsigned button = impl_->held.left || !impl_->held.right ? Button1 : Button3;
    if (!impl_->drag.start(std::move(file), button, now())) return false;
    impl_->held = MouseMod{};  // the drag takes the rest of the press, its release included
    return true;
}

bool X11Window::onDragOutEvent(XEvent& e) {
    std::optional<DragEnd> ended;
    if (!impl_->drag.handle(e, now(), ended)) return false;
    if (ended) fileDragEnded(*ended);
    return true;
}

void X11Window::advanceDragOut() {
    if (const std::optional<DragEnd> ended = impl_->drag.advance(now())) fileDragEnded(*ended);
}

bool X11Window::capture(std::vector<std::uint8_t>& bgra, int& width, int& height) {
    // A window not wholly on the screen has no pixels to read (BadMatch).
    XErrorTrap trap(impl_->display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(impl_->display, impl_->window, &attributes)) return false;
    XImage* image = XGetImage(impl_->display, impl_->window, 0, 0, unsigned(attributes.width),
                              unsigned(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    width = attributes.width;
    height = attributes.height;
    bgra.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx) {
            const unsigned long pixel = XGetPixel(image, xx, y);
            std::uint8_t* out = bgra.data() + (std::size_t(y) * std::size_t(width) + std::size_t(xx)) * 4;
            out[0] = std::uint8_t(pixel & 0xFF);
            out[1] = std::uint8_t((pixel >> 8) & 0xFF);
            out[2] = std::uint8_t((pixel >> 16) & 0xFF);
            out[3] = 255;
        }
    XDestroyImage(image);
    return true;
}

bool X11Window::saveScreenshot(const std::filesystem::path& path, std::string& error) {
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    if (!capture(pixels, width, height)) {
        error = "cannot read the window's pixels";
        return false;
    }
    return writePng(path, width, height, pixels.data(), &error);
}

MessageBoxView::Answer X11Window::messageBox(const std::string& title, const std::string& text,
                                             MessageBoxView::Buttons buttons, unsigned long over,
                                             const std::function<void()>& meanwhile) {
    const MessageBoxView::Answer closedAnswer =
        buttons == MessageBoxView::Buttons::Ok ? MessageBoxView::Answer::Ok : MessageBoxView::Answer::No;
    auto view = std::make_unique<MessageBoxView>(text, buttons);
    MessageBoxView* box = view.get();
    WindowSpec spec;
    spec.title = title;
    spec.baseWidth = MessageBoxView::kWidth;
    spec.baseHeight = box->height();
    spec.minWidth = spec.maxWidth = int(spec.baseWidth);
    spec.minHeight = spec.maxHeight = int(spec.baseHeight);
    spec.resizer = false;
    spec.over = over;
    std::string error;
    std::unique_ptr<X11Window> window = open(spec, error);
    if (!window) return closedAnswer;
    window->attach(std::move(view));
    window->setKeyHandler([box](const KeyEvent& key, bool keyUp) { return box->key(key, keyUp); });
    while (window->processEvents() && box->answer() == kNoAnswer) {
        if (meanwhile) meanwhile();
        waitForEvents(window->impl_->display, kIdleMs);
    }
    // The rest of the answering key or click (its release) still reaches a live window.
    const double until = steadySeconds() + 0.1;
    while (steadySeconds() < until && window->processEvents()) {
        if (meanwhile) meanwhile();
        waitForEvents(window->impl_->display, 10);
    }
    return box->answer() == kNoAnswer ? closedAnswer : box->answer();
}

void X11Window::waitOn(const std::function<void()>& dialog) {
    waiting_ = true;
    // The dialog stands over this window: nothing here is under the pointer until it is done.
    mouseLeave();
    dialog();
    // What a person did here before the end and this window has not read yet goes too: once the
    // server has answered, all of it is in the queue.
    XSync(impl_->display, False);
    XEvent e;
    const auto waits = [](Display*, XEvent* event, XPointer self) -> Bool {
        return reinterpret_cast<const X11Window*>(self)->heldBack(*event) ? True : False;
    };
    while (XCheckIfEvent(impl_->display, &e, waits, reinterpret_cast<XPointer>(this))) {
    }
    waiting_ = false;
    findPointer();
}

MessageBoxView::Answer X11Window::messageBoxOver(const std::string& title, const std::string& text,
                                                 MessageBoxView::Buttons buttons,
                                                 const std::function<void()>& meanwhile) {
    MessageBoxView::Answer answer = kNoAnswer;
    waitOn([&] { answer = messageBox(title, text, buttons, windowId(), meanwhile); });
    return answer;
}

}  // namespace platform
