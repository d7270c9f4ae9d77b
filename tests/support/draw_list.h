// Reading a recorded frame as a table: the calls drawn exactly on a rectangle, the text drawn in
// one, the calls of a colour. Layout tests compare these with the numbers a panel is drawn by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/recording_graphics.h"

namespace kmtest {

// Every call of `kind` on exactly `r`, in drawing order.
inline std::vector<const platform::DrawCall*> callsOn(const platform::RecordingGraphics& g, platform::DrawCall::Kind kind,
                                                      const platform::Rect& r) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (call->rect == r) found.push_back(call);
    return found;
}

// The first call of `kind` on exactly `r`; null when none.
inline const platform::DrawCall* callOn(const platform::RecordingGraphics& g, platform::DrawCall::Kind kind,
                                        const platform::Rect& r) {
    const auto found = callsOn(g, kind, r);
    return found.empty() ? nullptr : found.front();
}

// The texts drawn in exactly `r`, in drawing order.
inline std::vector<std::string> textsIn(const platform::RecordingGraphics& g, const platform::Rect& r) {
    std::vector<std::string> texts;
    for (const platform::DrawCall* call : callsOn(g, platform::DrawCall::Kind::Text, r)) texts.push_back(call->text);
    return texts;
}

// Every call of `kind` in colour `c`.
inline std::vector<const platform::DrawCall*> callsIn(const platform::RecordingGraphics& g, platform::DrawCall::Kind kind,
                                                      platform::Color c) {
    std::vector<const platform::DrawCall*> found;
    for (const platform::DrawCall* call : g.callsOf(kind))
        if (call->color == c) found.push_back(call);
    return found;
}

}  // namespace kmtest
