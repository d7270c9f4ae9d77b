// Reading the overlay panels in a recorded frame: a text's colour, and the card a panel drew.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/gfx/recording_graphics.h"
#include "ui/palette.h"

namespace kmtest {

// The colour of the first text drawn as `text`; a failed expectation (and transparent black)
// when none is.
inline platform::Color textColour(const platform::RecordingGraphics& frame, std::string_view text) {
    const platform::DrawCall* call = frame.findText(text);
    EXPECT_NE(call, nullptr) << "no text \"" << text << "\"";
    return call != nullptr ? call->style.color : platform::Color(0, 0, 0, 0);
}

// The index of the overlay's card in the frame's calls: the last rounded rectangle filled in the
// panel colour (only overlays draw in it); the number of calls when there is none.
inline std::size_t overlayCardIndex(const platform::RecordingGraphics& frame) {
    const std::vector<platform::DrawCall>& calls = frame.calls();
    for (std::size_t i = calls.size(); i-- > 0;)
        if (calls[i].kind == platform::DrawCall::Kind::FillRoundRect && calls[i].color == kmui::colPanel) return i;
    return calls.size();
}

// The overlay's card: the last rounded rectangle filled in the panel colour.
inline platform::Rect overlayCardOf(const platform::RecordingGraphics& frame) {
    const std::size_t card = overlayCardIndex(frame);
    EXPECT_LT(card, frame.calls().size()) << "no card drawn";
    return card < frame.calls().size() ? frame.calls()[card].rect : platform::Rect();
}

// The calls of `kind` drawn on the overlay's card, in drawing order: what the panels under the
// shade drew comes before the card and is left out.
inline std::vector<const platform::DrawCall*> callsOnCard(const platform::RecordingGraphics& frame,
                                                          platform::DrawCall::Kind kind) {
    const std::vector<platform::DrawCall>& calls = frame.calls();
    const std::size_t card = overlayCardIndex(frame);
    EXPECT_LT(card, calls.size()) << "no card drawn";
    std::vector<const platform::DrawCall*> found;
    for (std::size_t i = card + 1; i < calls.size(); ++i)
        if (calls[i].kind == kind) found.push_back(&calls[i]);
    return found;
}

}  // namespace kmtest
