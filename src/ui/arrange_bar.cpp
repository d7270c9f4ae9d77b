// Stand-in: the arrange bar (length, ENERGY, FEEL, PUMP, ROOM, last-bar fill) and the PUMP menu
// (filled by the part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::arrangeBar(platform::Graphics&, const platform::Rect&, bool) {}

void Root::openPumpMenu(const platform::Rect&) {}

}  // namespace kmui
