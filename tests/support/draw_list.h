// Reading a recorded frame as a table: the calls of one kind at one rectangle, or near a point.
#pragma once

#include <cmath>
#include <vector>

#include "platform/gfx/recording_graphics.h"

namespace kmtest {

inline bool nearlyEqual(const platform::Rect& a, const platform::Rect& b, float tolerance = 1e-3f) {
    return std::fabs(a.left - b.left) <= tolerance && std::fabs(a.top - b.top) <= tolerance &&
           std::fabs(a.right - b.right) <= tolerance && std::fabs(a.bottom - b.bottom) <= tolerance;
}

// The calls of `kind` whose rectangle is `r` (within a thousandth of a pixel), in drawing order.
inline std::vector<const platform::DrawCall*> callsAt(const platform::RecordingGraphics& g, platform::DrawCall::Kind kind,
                                                      const platform::Rect& r) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (nearlyEqual(call->rect, r)) found.push_back(call);
    return found;
}

// The calls of `kind` whose rectangle lies inside `area`.
inline std::vector<const platform::DrawCall*> callsInside(const platform::RecordingGraphics& g,
                                                          platform::DrawCall::Kind kind, const platform::Rect& area) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (call->rect.left >= area.left && call->rect.right <= area.right && call->rect.top >= area.top &&
            call->rect.bottom <= area.bottom)
            found.push_back(call);
    return found;
}

}  // namespace kmtest
