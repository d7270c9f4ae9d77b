// Stand-in: the processing tab, its sidechain sliders and the reverse-hat timing row (filled by the
// part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::procTab(platform::Graphics&, const km::Track&, float, float) {}

void Root::procSlider(platform::Graphics&, const km::Track&, const ProcRow&, float, float, float) {}

void Root::timingRow(platform::Graphics&, const km::Track&, float, float, float) {}

std::string procValueText(int, float) { return {}; }

}  // namespace kmui
