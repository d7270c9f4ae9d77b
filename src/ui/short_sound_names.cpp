// Stand-in: short sound names, durations and the tick box of the overlays' lists (filled by the
// side panels' developer).
#include "ui/root.h"

namespace kmui {

std::string shortSoundName(const std::string& name) { return name; }

std::string durationText(double) { return {}; }

void Root::tickBox(platform::Graphics&, const platform::Rect&, bool, bool) {}

}  // namespace kmui
