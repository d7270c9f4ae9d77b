// The screen as a person (or a window manager) sees it, read with a connection of the test's own:
// where a window lies (with the frame a window manager gave it), the window it is kept above
// (WM_TRANSIENT_FOR), and the screen's pixels as a PNG for a person to look at. The windows asked about must be there. Xlib stays inside the
// source file.
#pragma once

#include <filesystem>
#include <optional>

namespace kmtest {

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
    double middleX() const { return x + width / 2.0; }
    double middleY() const { return y + height / 2.0; }
};

// Where `window` lies on the screen; all zero when there is no such window.
ScreenArea windowArea(unsigned long window);
// The same with the frame its window manager put around it (_NET_FRAME_EXTENTS); nothing when
// the manager has not framed it (yet).
std::optional<ScreenArea> frameArea(unsigned long window);
// Whether a window manager frames the windows mapped on the screen, tried with a window of the
// test's own for at most `seconds` (mapped again each second: a manager that is still starting
// up may pass a window by).
bool windowManagerFrames(double seconds);
// The same on an X server of a test's own (DISPLAY as it is now), with a connection that lives as
// long as this: close it after the windows the test opens there, before the server goes.
class ManagerOnOwnServer {
public:
    ManagerOnOwnServer();
    ~ManagerOnOwnServer();
    ManagerOnOwnServer(const ManagerOnOwnServer&) = delete;
    ManagerOnOwnServer& operator=(const ManagerOnOwnServer&) = delete;
    bool frames(double seconds);

private:
    void* display_;
};
// The window that `window` names as its WM_TRANSIENT_FOR; 0 when none.
unsigned long transientFor(unsigned long window);
// The screen's pixels in `area`, written as a PNG to `path`; false when they cannot be read.
bool saveScreen(const ScreenArea& area, const std::filesystem::path& path);
// Whether the pointer is free: no client holds it (the test's own grab succeeds and is let go).
bool pointerFree();

}  // namespace kmtest
