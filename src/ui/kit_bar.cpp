// Stand-in: the kit bar: root note, MIX, DETAIL, MUTATE, kit lock, save and load (filled by the
// part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::kitBar(platform::Graphics&, const platform::Rect&, bool) {}

void Root::openKeyMenu(const platform::Rect&) {}

}  // namespace kmui
