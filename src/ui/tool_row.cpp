// Stand-in: the library button, the tool row and the page that follows the playhead (filled by the
// loop view's developer).
#include "ui/root.h"

namespace kmui {

void Root::libraryButton(platform::Graphics&, const platform::Rect&) {}

void Root::followPlayhead() {}

void Root::toolRow(platform::Graphics&, const platform::Rect&, bool) {}

}  // namespace kmui
