#include "platform/window/x11_work_area.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// The monitors RandR names (1.5: a monitor may span outputs, or be one a user set); none where the
// server has no RandR or an older one.
std::vector<ScreenRect> monitors(const X11Connection& x) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XRRQueryExtension(x.display, &event, &error) || !XRRQueryVersion(x.display, &major, &minor) ||
        major * 100 + minor < 105)
        return {};
    int count = 0;
    XRRMonitorInfo* info = XRRGetMonitors(x.display, x.root, True, &count);
    std::vector<ScreenRect> found;
    for (int i = 0; i < count; ++i)
        found.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
    if (info != nullptr) XRRFreeMonitors(info);
    return found;
}

// The manager's work area of the current desktop; empty without a manager or such a property.
ScreenRect managersWorkArea(const X11Connection& x) {
    if (!x.managerRuns()) return {};
    Atom type = None;
    int format = 0;
    std::string bytes;
    long desktop = 0;
    if (x.readProperty(x.root, x.intern("_NET_CURRENT_DESKTOP"), type, format, bytes, false) && format == 32 &&
        bytes.size() >= sizeof desktop)
        std::memcpy(&desktop, bytes.data(), sizeof desktop);
    if (!x.readProperty(x.root, x.intern("_NET_WORKAREA"), type, format, bytes, false) || format != 32) return {};
    const std::size_t count = bytes.size() / sizeof(long);
    const std::size_t at = std::size_t(std::max(0L, desktop)) * 4;
    if (at + 4 > count) return {};
    long area[4];
    std::memcpy(area, bytes.data() + at * sizeof(long), sizeof area);
    return {int(area[0]), int(area[1]), int(area[0] + area[2]), int(area[1] + area[3])};
}

}  // namespace

ScreenRect ScreenRect::meet(const ScreenRect& o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
}

ScreenRect workAreaHolding(const X11Connection& x, const ScreenRect& window) {
    XErrorTrap trap(x.display);
    const int screen = DefaultScreen(x.display);
    const ScreenRect whole{0, 0, DisplayWidth(x.display, screen), DisplayHeight(x.display, screen)};
    std::vector<ScreenRect> all = monitors(x);
    if (all.empty()) all.push_back(whole);
    ScreenRect holder = all.front();
    long most = -1;
    for (const ScreenRect& m : all) {
        const ScreenRect shared = m.meet(window);
        const long area = shared.empty() ? 0 : long(shared.width()) * shared.height();
        if (area > most) most = area, holder = m;
    }
    // The manager's area spans every monitor: its part on this one (a monitor it leaves nothing of
    // keeps its own).
    const ScreenRect managed = managersWorkArea(x);
    if (!managed.empty() && !holder.meet(managed).empty()) holder = holder.meet(managed);
    return trap.failed() ? whole : holder;
}

}  // namespace platform
