// The level the loop's part levels are read against: the kick's, else the loudest part's.
#pragma once

namespace km {

struct Loop;

// The `gain_pct` of the first kick part; without one the largest `gain_pct`; 0 without parts.
float referencePartLevel(const Loop& loop);

}  // namespace km
