// Stand-in: the loop view: its control row, status line, grid, rows area and the bars below it
// (filled by the loop view's developer).
#include "ui/root.h"

namespace kmui {

void Root::loopPanel(platform::Graphics&) {}

}  // namespace kmui
