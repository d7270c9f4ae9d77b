// Stand-in: the Loop to kit overlay (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::kitPanel(platform::Graphics&) {}

}  // namespace kmui
