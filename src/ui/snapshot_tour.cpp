// Stand-in: the screenshot tour and its tick log, and the image hook that writes its pictures
// (filled once the panels exist).
#include "ui/root.h"

namespace kmui {

void Root::snapshotTour() {}

bool writeSnapshotImage(const std::string&, int, int, const std::vector<std::uint8_t>&, bool) { return false; }

}  // namespace kmui
