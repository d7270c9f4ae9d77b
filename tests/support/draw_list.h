// Reading a recorded frame as a table: the calls of one kind at one rectangle, inside an area or
// in one colour, and the texts drawn in a rectangle. Layout tests compare these with the numbers
// a panel is drawn by.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/recording_graphics.h"

namespace kmtest {

inline bool nearlyEqual(const platform::Rect& a, const platform::Rect& b, float tolerance = 1e-3f) {
    return std::fabs(a.left - b.left) <= tolerance && std::fabs(a.top - b.top) <= tolerance &&
           std::fabs(a.right - b.right) <= tolerance && std::fabs(a.bottom - b.bottom) <= tolerance;
}

// The rectangle and the colour of a call a test looked for (findText, callAt, ...), nullopt when
// none was drawn: a missing call fails the expectation that compares them, and the test goes on.
inline std::optional<platform::Rect> rectOf(const platform::DrawCall* call) {
    return call != nullptr ? std::optional<platform::Rect>(call->rect) : std::nullopt;
}
inline std::optional<platform::Color> colorOf(const platform::DrawCall* call) {
    return call != nullptr ? std::optional<platform::Color>(call->color) : std::nullopt;
}

// The calls of `kind` whose rectangle is `r` (within a thousandth of a pixel), in drawing order.
inline std::vector<const platform::DrawCall*> callsAt(const platform::RecordingGraphics& g,
                                                      platform::DrawCall::Kind kind, const platform::Rect& r) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (nearlyEqual(call->rect, r)) found.push_back(call);
    return found;
}

// The first call of `kind` at `r`; null when none.
inline const platform::DrawCall* callAt(const platform::RecordingGraphics& g, platform::DrawCall::Kind kind,
                                        const platform::Rect& r) {
    const auto found = callsAt(g, kind, r);
    return found.empty() ? nullptr : found.front();
}

// Those of `calls` whose rectangle lies inside `area`, in their order.
inline std::vector<const platform::DrawCall*> callsInside(const std::vector<const platform::DrawCall*>& calls,
                                                          const platform::Rect& area) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : calls)
        if (call->rect.left >= area.left && call->rect.right <= area.right && call->rect.top >= area.top &&
            call->rect.bottom <= area.bottom)
            found.push_back(call);
    return found;
}

// The calls of `kind` whose rectangle lies inside `area`.
inline std::vector<const platform::DrawCall*> callsInside(const platform::RecordingGraphics& g,
                                                          platform::DrawCall::Kind kind, const platform::Rect& area) {
    return callsInside(g.callsOf(kind), area);
}

// The texts drawn in `r`, in drawing order.
inline std::vector<std::string> textsIn(const platform::RecordingGraphics& g, const platform::Rect& r) {
    std::vector<std::string> texts;
    for (const platform::DrawCall* call : callsAt(g, platform::DrawCall::Kind::Text, r)) texts.push_back(call->text);
    return texts;
}

// The texts drawn inside `area`, in drawing order.
inline std::vector<std::string> textsInside(const platform::RecordingGraphics& g, const platform::Rect& area) {
    std::vector<std::string> texts;
    for (const platform::DrawCall* call : callsInside(g, platform::DrawCall::Kind::Text, area)) texts.push_back(call->text);
    return texts;
}

// Every call of `kind` in colour `c`.
inline std::vector<const platform::DrawCall*> callsIn(const platform::RecordingGraphics& g,
                                                      platform::DrawCall::Kind kind, platform::Color c) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (call->color == c) found.push_back(call);
    return found;
}

}  // namespace kmtest
