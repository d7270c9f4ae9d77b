// Stand-in: the part view of the selected part: its card, tabs and drag-out handles (filled by the
// part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::trackPanel(platform::Graphics&) {}

}  // namespace kmui
