// Stand-in: the sound map overlay (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::soundMapPanel(platform::Graphics&) {}

}  // namespace kmui
