// Stand-in: the sound tab and its shape sliders (filled by the part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::soundTab(platform::Graphics&, const km::Track&, float, float) {}

void Root::shapeSlider(platform::Graphics&, const km::Track&, const ShapeRow&, float, float, float) {}

std::string shapeValueText(int, float) { return {}; }

}  // namespace kmui
