// Stand-in: the import overlay and its row menus (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::importPanel(platform::Graphics&) {}

void Root::openImportTypeMenu(int, const platform::Rect&) {}

void Root::openImportGenreMenu(int, const platform::Rect&) {}

}  // namespace kmui
