// X key symbols as the editor reads keys: Windows virtual-key codes and the typed text.
#pragma once

#include <string>

namespace platform {

// The virtual-key code of an X key symbol (letters 0x41.., digits 0x30.., F1 0x70, Escape 0x1B,
// comma 0xBC, ...); 0 for keys the editor has no code for.
int virtualKeyOfKeysym(unsigned long keysym);
// The UTF-8 text a key symbol types; empty for keys that type nothing.
std::string textOfKeysym(unsigned long keysym);

}  // namespace platform
