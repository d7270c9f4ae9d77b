// The plain fill-kind weights of a style: its own table, or the default table of its family.
#pragma once

#include "rules/style_part.h"

namespace km {

struct Style;

// The style's "fill_weights" when it has any; otherwise the default table of its family.
WeightMap fillWeights(const Style* style);

// The default table of the style's family (no style counts as "House"); the run kinds weigh 0.
WeightMap defaultFillWeights(const Style* style);

}  // namespace km
