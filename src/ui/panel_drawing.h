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

// Dashes 4 long and 1 thick every 8 along the top and bottom edges of `r` (and its left and right
// edges with `sides`), starting 6 in and stopping 6 before each end.
void dashedEdges(platform::Graphics& g, const platform::Rect& r, Color colour, bool sides);

}  // namespace kmui
