// What the side overlays share besides Root::overlayFrame: a rectangle centred in the editor, and
// the small card a running job shows in place of its overlay.
#pragma once

#include <string>

#include "platform/gfx/graphics.h"

namespace kmui {

// The black alpha over the editor under every side overlay.
inline constexpr int kOverlayShade = 190;

// A rectangle of `width` x `height` centred on the middle of `area`.
platform::Rect centredIn(const platform::Rect& area, float width, float height);

// The editor (`area`) dimmed and a 440 x 120 card in its middle: the accent bar, `title` in the
// display face and one line under it. Nothing on it can be clicked.
void progressCard(platform::Graphics& g, const platform::Rect& area, const std::string& title, const std::string& line);

}  // namespace kmui
