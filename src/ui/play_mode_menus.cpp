// Stand-in: the play-mode and diagnostics menus and the MIDI file import chooser (filled by the
// part view's developer).
#include "ui/root.h"

namespace kmui {

void Root::openDawMenu(const platform::Rect&) {}

void Root::openDiagMenu(const platform::Rect&) {}

void Root::pickMidiFile() {}

}  // namespace kmui
