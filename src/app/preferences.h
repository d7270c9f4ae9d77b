// The "Preferences" window: the audio output, its rate and buffer, and the MIDI ports, each a
// list to pick from, with OK and Cancel. Modal, in a window of its own.
#pragma once

#include "app/settings.h"

namespace app {

class AppHost;

// Shows the window with `settings`; true with the edited values in `settings` after OK, false
// (nothing changed) after Cancel or closing the window.
bool runPreferences(AppHost& host, Settings& settings);

}  // namespace app
