// Stand-in: the mixer: strips with level, pan, mute, solo and meters, and the parts that get a row
// (filled by the part rows' developer).
#include "ui/root.h"

namespace kmui {

void Root::mixerView(platform::Graphics&, const platform::Rect&) {}

std::vector<std::size_t> Root::visibleParts() { return {}; }

float Root::meterLevel(int) { return -90.0f; }

bool Root::metersMoving() { return false; }

}  // namespace kmui
