// Stand-in: the tap-to-build overlay (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::tapPanel(platform::Graphics&) {}

}  // namespace kmui
