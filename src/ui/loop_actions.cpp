// Stand-in: the loop view's menus and choosers: add part, use a loop, the sounds menu and Export
// (filled by the loop view's developer).
#include "ui/root.h"

namespace kmui {

void Root::openAddPartMenu(const platform::Rect&) {}

void Root::openUseLoopMenu(const platform::Rect&) {}

void Root::openSoundsMenu(const platform::Rect&) {}

void Root::exportLoop() {}

}  // namespace kmui
