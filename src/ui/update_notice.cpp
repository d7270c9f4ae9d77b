// Stand-in: the update notice overlay (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::updateNotice(platform::Graphics&) {}

}  // namespace kmui
