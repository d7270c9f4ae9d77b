// Stand-in: one part row of the loop view with its steps, toggles, locks and level (filled by the
// part rows' developer).
#include "ui/root.h"

namespace kmui {

void Root::row(platform::Graphics&, const km::Track&, float, int, const km::GridLayout&) {}

}  // namespace kmui
