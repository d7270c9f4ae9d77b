// The fill kinds as the editor shows them (names, the parts each needs) and the loop's list of
// fills chosen per bar.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/fill_kind.h"
#include "model/loop.h"

namespace km {

struct FillHit;

// The id text and display name of a kind 0..10.
const char* fillKindId(int kind);
const char* fillKindName(int kind);

// The loop has an unmuted part of the roles the kind writes on; false above kind 10.
bool fillFits(const Loop& loop, int kind);
// Empty when the kind fits, else the message that says which parts are missing.
std::string fillMissingText(const Loop& loop, int kind);

// The first entry of `bar`, or null.
const BarFill* findBarFill(const Loop& loop, int bar);

// Sets (type a kind id or "none"), replaces or (empty type) removes the entry of bar 0..3.
// True when the list changed; a refused change leaves the loop as it was.
bool setBarFill(Loop& loop, int bar, const std::string& type, std::uint32_t seed);

// Renders a loop and lists its fill hits (the loop rendering's entry with a fill-hit list).
using FillHitRender = std::function<void(const Loop&, std::vector<FillHit>&)>;

// `setBarFill`, and when the loop has fill edits and the list changed, the edits of that bar that
// belonged to the replaced fill are dropped (`dropReplacedFillEdits` of the renders before and
// after). Without fill edits (or without a render) nothing is rendered and no edit is dropped.
bool setBarFillKeepEdits(Loop& loop, int bar, const std::string& type, std::uint32_t seed,
                         const FillHitRender& render);

// The same, comparing the fill hits of `renderLoop` before and after.
bool setBarFillKeepEdits(Loop& loop, int bar, const std::string& type, std::uint32_t seed);

// The fill edits of `bar` that belonged to the replaced fill leave the loop: every edit of that
// bar goes unless both fill-hit lists (rendered before and after the change) hold its part and
// step and neither entry was written by the fill pass.
void dropReplacedFillEdits(Loop& loop, int bar, const std::vector<FillHit>& before,
                           const std::vector<FillHit>& after);

}  // namespace km
