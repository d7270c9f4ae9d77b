// Stand-in: the tempo and swing boxes of the header: drags, text entry, AUTO/BPM, locks and the DAW
// tempo (filled by the header's developer).
#include "ui/root.h"

namespace kmui {

void Root::tempoBox(platform::Graphics&, bool) {}

void Root::swingBox(platform::Graphics&, bool) {}

}  // namespace kmui
