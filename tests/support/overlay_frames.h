// Reading the overlay panels in a recorded frame: a text's colour, and the card a panel drew.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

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

// The overlay's card: the last rounded rectangle filled in the panel colour.
inline platform::Rect overlayCardOf(const platform::RecordingGraphics& frame) {
    platform::Rect card;
    for (const platform::DrawCall* call : frame.callsOf(platform::DrawCall::Kind::FillRoundRect))
        if (call->color == kmui::colPanel) card = call->rect;
    EXPECT_FALSE(card.allZero()) << "no card drawn";
    return card;
}

}  // namespace kmtest
