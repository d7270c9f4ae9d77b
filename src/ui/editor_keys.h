// The editor's keys: while tap mode is on, Z, X and C tap pads 0 to 2 and Escape closes tap mode.
#pragma once

#include <array>
#include <memory>

#include "platform/gfx/control.h"

class Kestomar;
struct KestomarUI;

namespace kmui {

// Which pads a key holds down; a held key's repeats tap nothing.
using PadFlags = std::array<bool, 3>;

// The window's key handler; it redraws the record's root (while there is one) after a key it used.
platform::KeyHandler editorKeyHandler(Kestomar& plugin, std::weak_ptr<KestomarUI> record,
                                      std::shared_ptr<PadFlags> pads);

}  // namespace kmui
