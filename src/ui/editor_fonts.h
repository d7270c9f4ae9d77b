// The editor's five font keys, registered from the faces built into the program.
#pragma once

namespace kmui {

// "km-display" (Big Shoulders Display Bold), "km-400", "km-500", "km-600" (Inter Regular, Medium,
// SemiBold) and "km-num" (Inter SemiBold with tabular figures). Registering twice changes nothing.
void registerFonts();

}  // namespace kmui
