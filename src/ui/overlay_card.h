// What every overlay panel draws first: the dimmed editor under it, its card, and the red accent
// bar with the title beside it. The panels place these with their own numbers.
#pragma once

#include <string>

#include "platform/gfx/graphics.h"

namespace kmui {

// The overlay's shade over the whole editor (`area`): black at alpha 190.
void dimEditor(platform::Graphics& g, const platform::Rect& area);

// A card: a rounded rectangle of radius 10 in the panel colour with a 1 px border inset by 0.5.
void overlayCard(platform::Graphics& g, const platform::Rect& card);

// The accent bar (card.left + 28 .. + 32, accentTop .. accentTop + 20) and the title in the
// display face (nominal 22) in `titleRect`.
void overlayTitle(platform::Graphics& g, const platform::Rect& card, float accentTop, const platform::Rect& titleRect,
                  const std::string& title);

// A rectangle of `width` x `height` centred on the middle of `area`.
platform::Rect centredIn(const platform::Rect& area, float width, float height);

}  // namespace kmui
