// Stand-in: the DAW help overlay and word wrapping (filled by the side panels' developer).
#include "ui/root.h"

namespace kmui {

void Root::dawHelpPanel(platform::Graphics&) {}

std::vector<std::string> Root::wrapParagraph(platform::Graphics&, const char*, float, const std::string&, float) {
    return {};
}

}  // namespace kmui
