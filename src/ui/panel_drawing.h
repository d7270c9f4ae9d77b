// Drawing pieces the panels share and no single panel owns: an outlined box, a slider's groove
// with its fill and knob, and the dashed edges of a drag handle.
#pragma once

#include "platform/gfx/graphics.h"
#include "ui/palette.h"

namespace kmui {

// Fill of the cards and idle drag handles.
inline constexpr Color colCard = Color::rgb(0x16161a);

// A rounded box filled with `fill`, with a 1 px outline of the same radius on the box inset by 0.5.
void outlinedBox(platform::Graphics& g, const platform::Rect& r, float radius, Color fill, Color outline);

// A slider: a groove 6 high from `top` between `left` and `right` (radius 3, colWell), filled
// from `fillFrom` to `fillTo` (nothing when that is empty) and a round knob centred at `knobX`
// on the groove's middle.
struct SliderLook {
    Color fill;
    float knobRadius = 6.0f;
    Color knob = colText;
};
void sliderGroove(platform::Graphics& g, float left, float right, float top, float fillFrom, float fillTo, float knobX,
                  const SliderLook& look);

// Text keeps a knob's radius clear of the knob, which reaches its radius past the track's ends;
// nearer, the two read as touching. Where a label left of the track `left` ends, and where a
// value right of the track `right` starts.
constexpr float textEndBeforeKnob(float left, float knobRadius) { return left - 2.0f * knobRadius; }
constexpr float textStartAfterKnob(float right, float knobRadius) { return right + 2.0f * knobRadius; }

// Dashes 4 long and 1 thick every 8 along the top and bottom edges of `r` (and its left and right
// edges with `sides`), starting 6 in and stopping 6 before each end.
void dashedEdges(platform::Graphics& g, const platform::Rect& r, Color colour, bool sides);

}  // namespace kmui
