// Stand-in: the sound libraries overlay (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::librariesPanel(platform::Graphics&) {}

}  // namespace kmui
