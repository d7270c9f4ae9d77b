// Stand-in: the onboarding tour overlay and its tips (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::tourPanel(platform::Graphics&) {}

std::vector<Root::TourStep> Root::tourSteps() { return {}; }

}  // namespace kmui
