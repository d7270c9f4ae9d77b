// Stand-in: the variations strip with its previews and the loop's drag-out (filled by the part
// view's developer).
#include "ui/root.h"

namespace kmui {

void Root::variationsStrip(platform::Graphics&) {}

}  // namespace kmui
