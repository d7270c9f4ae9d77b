// Stand-in: the master panel: ORLO on and its amount (filled by the part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::masterPanel(platform::Graphics&, float, float) {}

}  // namespace kmui
