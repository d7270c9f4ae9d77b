// Stand-in: the header bar: logo, BUILD / NEW VARIATION, genre menu, tempo and swing boxes,
// history, undo, play and the update button (filled by the header's developer).
#include "ui/root.h"

namespace kmui {

void Root::header(platform::Graphics&) {}

}  // namespace kmui
