// Stand-in: the bar overview of a two-page loop (filled by the part rows' developer).
#include "ui/root.h"

namespace kmui {

void Root::overview(platform::Graphics&, const platform::Rect&, const km::GridLayout&) {}

}  // namespace kmui
