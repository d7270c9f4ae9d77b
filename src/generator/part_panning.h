// The stereo place of each part of a new loop: by role, with small random offsets, leaving the
// pans the user set.
#pragma once

namespace km {

struct Loop;

// Every part whose pan the user did not set gets the pan of its role, drawn on the part's own
// stream (part id + ":pan"). Mid and high percussion and toms alternate sides in part order;
// reverse parts follow the part they belong to.
void placePartPans(Loop& loop);

}  // namespace km
