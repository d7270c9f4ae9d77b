#include "platform/window/x11_frame_keeper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// RENDER 0.10 pads a picture's edges (its repeat Pad): the band of background around a kept frame
// stands for the background everywhere beyond it.
constexpr std::uint32_t kRenderMajor = 0, kRenderMinor = 10;
constexpr char kFilter[] = "good";

xcb_render_fixed_t fixed(double value) { return xcb_render_fixed_t(std::lround(value * 65536.0)); }

// A request's reply, freed with it.
template <typename Reply>
struct Owned {
    Reply* reply;
    ~Owned() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

}  // namespace

std::unique_ptr<X11FrameKeeper> X11FrameKeeper::start(const char* display, unsigned long window, unsigned long parent) {
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11FrameKeeper> keeper(new X11FrameKeeper);
    keeper->connection_ = c;
    keeper->window_ = std::uint32_t(window), keeper->parent_ = std::uint32_t(parent);
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
    if (render == nullptr || !render->present) return nullptr;
    Owned<xcb_render_query_version_reply_t> version{
        xcb_render_query_version_reply(c, xcb_render_query_version(c, kRenderMajor, kRenderMinor), nullptr)};
    if (!version || (version->major_version == 0 && version->minor_version < kRenderMinor)) return nullptr;
    // The window's visual, and RENDER's format of it.
    Owned<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, keeper->window_), nullptr)};
    Owned<xcb_render_query_pict_formats_reply_t> formats{
        xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr)};
    if (!attributes || !formats) return nullptr;
    for (auto screens = xcb_render_query_pict_formats_screens_iterator(formats.reply); screens.rem;
         xcb_render_pictscreen_next(&screens))
        for (auto depths = xcb_render_pictscreen_depths_iterator(screens.data); depths.rem;
             xcb_render_pictdepth_next(&depths))
            for (auto visuals = xcb_render_pictdepth_visuals_iterator(depths.data); visuals.rem;
                 xcb_render_pictvisual_next(&visuals))
                if (visuals.data->visual == attributes->visual) keeper->format_ = visuals.data->format;
    if (keeper->format_ == 0) return nullptr;
    Owned<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(kShownProperty)), kShownProperty), nullptr)};
    if (!atom) return nullptr;
    keeper->shownAtom_ = atom->atom;
    // Its sizes from now on, then its sizes now: what changes after the second comes as an event.
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, keeper->window_, XCB_CW_EVENT_MASK, &structure);
    xcb_change_window_attributes(c, keeper->parent_, XCB_CW_EVENT_MASK, &structure);
    for (auto [w, is] : {std::pair{keeper->window_, &keeper->windowIs_}, std::pair{keeper->parent_, &keeper->parentIs_}}) {
        Owned<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
        if (!geometry) return nullptr;
        *is = {geometry->x, geometry->y, geometry->width, geometry->height};
    }
    // The shape extension's input shape (1.1) lets the keeper's windows take no input.
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (shape != nullptr && shape->present) {
        Owned<xcb_shape_query_version_reply_t> shapeVersion{
            xcb_shape_query_version_reply(c, xcb_shape_query_version(c), nullptr)};
        keeper->shapeInput_ = shapeVersion && (shapeVersion->major_version > 1 || shapeVersion->minor_version >= 1);
    }
    keeper->windowPicture_ = xcb_generate_id(c);
    xcb_render_create_picture(c, keeper->windowPicture_, keeper->window_, keeper->format_, 0, nullptr);
    keeper->wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (keeper->wake_ < 0) return nullptr;
    xcb_flush(c);
    keeper->thread_ = std::thread([k = keeper.get()] { k->run(); });
    return keeper;
}

X11FrameKeeper::~X11FrameKeeper() {
    if (thread_.joinable()) {
        stop_ = true;
        const std::uint64_t one = 1;
        (void)!write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) close(wake_);
    // The pictures go with the connection.
    if (connection_ != nullptr) xcb_disconnect(connection_);
}

std::unique_lock<std::mutex> X11FrameKeeper::hold() {
    std::unique_lock lock(mutex_);
    if (inFlight_) {
        // The keeper's draws come first: the server answers once it has drawn them.
        xcb_connection_t* c = connection_;
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        inFlight_ = false;
    }
    return lock;
}

bool X11FrameKeeper::fits(const Shown& frame) {
    readEvents();
    // Nothing of the keeper's stands over the editor's window as the window's thread draws.
    if (skirt(shownPart(windowIs_.x, windowIs_.y, windowIs_.width, windowIs_.height, parentIs_.width,
                        parentIs_.height))) {
        xcb_connection_t* c = connection_;
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }
    const std::optional<FramePlace> place = placeOf(frame, false);
    return !place || *place == frame.place;
}

std::uint64_t X11FrameKeeper::shown(const Shown& frame) {
    shown_ = frame;
    onScreen_ = frame.place;
    wake();
    return ++order_;
}

std::uint64_t X11FrameKeeper::keepInstead(const Shown& frame) {
    const FramePlace before = onScreen_;
    const std::uint64_t order = shown(frame);
    onScreen_ = before;
    keep();
    return order;
}

std::optional<X11FrameKeeper::Drawn> X11FrameKeeper::drawn(std::uint64_t count) {
    std::lock_guard lock(mutex_);
    if (count == 0 || count > kept_ || kept_ - count >= keptLately_.size()) return std::nullopt;
    return keptLately_[count % keptLately_.size()];
}

void X11FrameKeeper::round() {
    std::lock_guard lock(mutex_);
    if (roundSinceMove_) return;
    roundSinceMove_ = true;
    roundAt_ = std::chrono::steady_clock::now();
    wake();  // the skirt's time runs from now
}

void X11FrameKeeper::wake() {
    // The keeper looks again (and reads any events that the window's thread's waits brought along).
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
}

void X11FrameKeeper::run() {
    while (!stop_) {
        int ms = -1;
        {
            std::lock_guard lock(mutex_);
            if (!readEvents()) {
                // The editor's window has gone: nothing of the keeper's stays in the host's.
                for (std::uint32_t& w : skirt_)
                    if (w != 0) xcb_destroy_window(connection_, std::exchange(w, 0));
                xcb_flush(connection_);
                return;
            }
            keep();
            // Its skirt goes once the host's windows have rested long enough after the host called
            // the editor.
            if ((skirt_[0] != 0 || skirt_[1] != 0) && roundSinceMove_) {
                const auto left = roundAt_ + kSkirtTime - std::chrono::steady_clock::now();
                ms = std::max(1, int(std::chrono::duration_cast<std::chrono::milliseconds>(left).count()) + 1);
            }
        }
        waitForWork(ms);
    }
}

bool X11FrameKeeper::readEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // Errors (response type 0) concern this connection's requests alone: a window gone meanwhile.
        // A configure another client sent (the high bit) may say anything: only the server's count.
        if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY && !(event->response_type & 0x80)) {
            const auto* c = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            Geometry* is = c->window == window_ ? &windowIs_ : c->window == parent_ ? &parentIs_
                           : c->window == top_  ? &topIs_
                           : c->window == frame_ ? &frameIs_
                                                 : nullptr;
            const Geometry now{c->x, c->y, c->width, c->height};
            if (is != nullptr && *is != now) *is = now, roundSinceMove_ = false;
        } else if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            gone_ = gone_ || d->window == window_ || d->window == parent_;
        }
        std::free(event);
    }
    if (shown_.top != top_) follow(shown_.top);
    return !gone_ && !xcb_connection_has_error(connection_);
}

void X11FrameKeeper::follow(unsigned long top) {
    xcb_connection_t* c = connection_;
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY, none = XCB_EVENT_MASK_NO_EVENT;
    for (const std::uint32_t w : {top_, frame_})
        if (w != 0) xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &none);
    top_ = std::uint32_t(top), frame_ = 0;
    topIs_ = frameIs_ = {};
    if (top_ != 0) {
        // The window manager's frame around it (its parent, where that is not the root), which a
        // manager may size a moment before the window inside.
        Owned<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, xcb_query_tree(c, top_), nullptr)};
        if (tree && tree->parent != tree->root) frame_ = tree->parent;
        // Their sizes from now on, then their sizes now: what changes after that comes as an event.
        for (const auto& [w, is] : {std::pair{top_, &topIs_}, std::pair{frame_, &frameIs_}}) {
            if (w == 0) continue;
            xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &structure);
            Owned<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr)};
            if (!geometry) continue;
            *is = {geometry->x, geometry->y, geometry->width, geometry->height};
            if (w == top_) topDepth_ = geometry->depth;
        }
    }
}

std::optional<FramePlace> X11FrameKeeper::placeOf(const Shown& s, bool covered) const {
    // What the host's windows show of the editor's: within the host's window that holds it and,
    // once the host's top-level window shows another size than the window's thread last saw, within
    // the room that window will give it (the host lays out its windows inside in a later turn).
    // While the window waits for the host to follow a size it shows no more than that, and under
    // the cover only where the cover leaves out.
    int hostWidth = parentIs_.width, hostHeight = parentIs_.height;
    int topWidth = topIs_.width, topHeight = topIs_.height;
    if (frame_ != 0 && frameIs_.width > 0) {
        // Only what the manager's frame shows of it.
        topWidth = std::min(topWidth, frameIs_.width - topIs_.x);
        topHeight = std::min(topHeight, frameIs_.height - topIs_.y);
    }
    if (s.top != 0 && s.top == top_ && topIs_.width > 0 && (topWidth != s.topWidth || topHeight != s.topHeight)) {
        hostWidth = std::min(hostWidth, topWidth - s.topExtraWidth);
        hostHeight = std::min(hostHeight, topHeight - s.topExtraHeight);
    }
    PixelArea area = shownPart(windowIs_.x, windowIs_.y, windowIs_.width, windowIs_.height, hostWidth, hostHeight,
                               s.mostWidth, s.mostHeight);
    if (covered && s.covered) {
        const int left = std::max(area.left, s.hole.left - windowIs_.x);
        const int top = std::max(area.top, s.hole.top - windowIs_.y);
        const int right = std::min(area.left + area.width, s.hole.left + s.hole.width - windowIs_.x);
        const int bottom = std::min(area.top + area.height, s.hole.top + s.hole.height - windowIs_.y);
        if (right <= left || bottom <= top) return std::nullopt;
        area = {left, top, right - left, bottom - top};
    }
    return placeFrame(s.limits, area);
}

void X11FrameKeeper::keep() {
    const Shown& s = shown_;
    if (s.pixmap == 0 || gone_) return;
    skirt(shownPart(windowIs_.x, windowIs_.y, windowIs_.width, windowIs_.height, parentIs_.width, parentIs_.height));
    xcb_connection_t* c = connection_;
    const std::optional<FramePlace> wanted = placeOf(s, true);
    if (!wanted || *wanted == onScreen_) {
        xcb_flush(c);
        return;
    }
    const FramePlace& place = *wanted;
    // The kept frame mapped onto the window: its editor's top left (inside the band around it) onto
    // the new one's, at the ratio of their scales. Beyond the band the background is padded out.
    const double ratio = double(place.scale) / double(s.place.scale);
    const double fromX = 1.0 + double(s.place.offsetX), fromY = 1.0 + double(s.place.offsetY);
    const double toX = double(place.editorLeft()), toY = double(place.editorTop());
    // A picture of the kept frame for this draw alone: the window's thread makes each frame ready in
    // another pixmap than the one shown, and frees a pixmap only while the keeper cannot use it.
    const std::uint32_t picture = xcb_generate_id(c);
    const std::uint32_t pad = XCB_RENDER_REPEAT_PAD;
    xcb_render_create_picture(c, picture, std::uint32_t(s.pixmap), format_, XCB_RENDER_CP_REPEAT, &pad);
    xcb_render_set_picture_filter(c, picture, std::uint16_t(sizeof kFilter - 1), kFilter, 0, nullptr);
    const xcb_render_transform_t transform{fixed(1.0 / ratio), fixed(0.0), fixed(fromX - toX / ratio),
                                           fixed(0.0), fixed(1.0 / ratio), fixed(fromY - toY / ratio),
                                           fixed(0.0), fixed(0.0), fixed(1.0)};
    xcb_render_set_picture_transform(c, picture, transform);
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_NONE, windowPicture_, 0, 0, 0, 0, 0, 0,
                         std::uint16_t(windowIs_.width), std::uint16_t(windowIs_.height));
    xcb_render_free_picture(c, picture);
    // Marked on the window after the frame: the window's thread reads the pointer against this frame
    // from the events that follow the mark.
    const std::uint32_t count = std::uint32_t(++kept_);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window_, shownAtom_, XCB_ATOM_INTEGER, 32, 1, &count);
    // The window's thread waits for the server to have drawn it before it draws (hold()).
    xcb_flush(c);
    inFlight_ = true;
    onScreen_ = place;
    keptLately_[kept_ % keptLately_.size()] = {place.editorLeft(), place.editorTop(), place.scale, ++order_};
}

bool X11FrameKeeper::skirt(const PixelArea& part) {
    const Shown& s = shown_;
    // In step: the host's window that holds the editor has the room the top-level window gives it,
    // and the editor's window fills it.
    const bool known = s.top != 0 && top_ == s.top && topIs_.width > 0;
    const bool inStep = !known || (topIs_.width - s.topExtraWidth == parentIs_.width &&
                                   topIs_.height - s.topExtraHeight == parentIs_.height &&
                                   part == PixelArea{0, 0, parentIs_.width, parentIs_.height});
    // A skirt stays while the host's windows are in step between two moves of its edge: it stands
    // beyond the top-level window's edges then, where the server shows it the moment the next
    // growth bares them, before the keeper hears of it.
    const bool lately = !roundSinceMove_ || std::chrono::steady_clock::now() - roundAt_ < kSkirtTime;
    // The editor's window, as the host's window shows it, in the top-level window; beyond it to the
    // right and below as far as the host's own windows will reach: where nothing of the host's
    // stands beside its window that holds the editor, to any size the top-level window may take.
    const int left = s.areaLeft + windowIs_.x + part.left, top = s.areaTop + windowIs_.y + part.top;
    const int right = left + part.width, bottom = top + part.height;
    constexpr int kAnySize = 16384;
    const int reachRight = s.topExtraWidth == s.areaLeft ? kAnySize : s.areaLeft + topIs_.width - s.topExtraWidth;
    const int reachBottom = s.topExtraHeight == s.areaTop ? kAnySize : s.areaTop + topIs_.height - s.topExtraHeight;
    const PixelArea bands[2] = {{right, top, reachRight - right, reachBottom - top},
                                {left, bottom, right - left, reachBottom - bottom}};
    xcb_connection_t* c = connection_;
    bool sent = false;
    for (std::size_t i = 0; i < skirt_.size(); ++i) {
        const PixelArea& band = bands[i];
        if (!known || (inStep && skirt_[i] == 0) || !lately || band.width <= 0 || band.height <= 0) {
            if (skirt_[i] != 0) xcb_destroy_window(c, skirt_[i]), sent = true;
            skirt_[i] = 0, skirtIs_[i] = {};
            continue;
        }
        if (band == skirtIs_[i]) continue;
        skirtIs_[i] = band;
        sent = true;
        if (skirt_[i] == 0) {
            skirt_[i] = xcb_generate_id(c);
            // Opaque in a top-level window of 32 bits (an ARGB visual), as in one of 24.
            const std::uint32_t background = std::uint32_t(s.background | (topDepth_ == 32 ? 0xFF000000UL : 0UL));
            xcb_create_window(c, XCB_COPY_FROM_PARENT, skirt_[i], top_, std::int16_t(band.left), std::int16_t(band.top),
                              std::uint16_t(band.width), std::uint16_t(band.height), 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &background);
            // It takes no input: a click falls through to whatever lies under it.
            if (shapeInput_)
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, skirt_[i], 0, 0,
                                     0, nullptr);
            xcb_map_window(c, skirt_[i]);
            continue;
        }
        const std::uint32_t geometry[4] = {std::uint32_t(band.left), std::uint32_t(band.top), std::uint32_t(band.width),
                                           std::uint32_t(band.height)};
        xcb_configure_window(c, skirt_[i],
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             geometry);
    }
    return sent;
}

void X11FrameKeeper::waitForWork(int ms) {
    pollfd fds[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {wake_, POLLIN, 0}};
    ::poll(fds, 2, ms);
    std::uint64_t count = 0;
    (void)!read(wake_, &count, sizeof count);
}

}  // namespace platform
