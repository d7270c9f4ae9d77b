// The kit bar under the arrange bar: the root note the kick, toms and percussion are tuned to, the
// MIX, DETAIL and MUTATE sliders, and the kit actions: lock every sound, save the sounds and their
// shaping as a kit file, load one onto the loop's parts. Save and load answer on the status line.
#include <algorithm>

#include "plugin/kestomar.h"
#include "ui/palette.h"
#include "ui/root.h"

namespace kmui {

namespace {

// The KEY title takes units 0 to 32 from the bar's left edge, the key button 32 to 90, and the
// sliders begin at 104, which leaves a gap of 14 after the button. A wider title or button needs
// the later offsets moved with it.
constexpr float kTitleWidth = 32.0f;
constexpr float kKeyButtonRight = 90.0f;  // from the bar's left edge
constexpr float kSlidersStart = 104.0f;
constexpr float kKitButtonGap = 8.0f;
constexpr const char* kKitFileName = "KESTO MAR kit.json";
constexpr const char* kKitExtension = "json";
// Kits are saved and loaded in the same folders.
constexpr Root::ChooserUse kSaveKitChooser{"Save the kit as", "kits"};
constexpr Root::ChooserUse kLoadKitChooser{"Choose a kit to load", "kits"};

// Indexed by the loop's key_root, so 0 is C and 11 is B. openKeyMenu lists the same names after
// "Off", which puts each note one place later in the menu than here.
constexpr const char* kNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Must equal the number of names above: kitBar clamps its index to this minus one, so a larger
// count would let it read past the table.
constexpr int kNoteCount = 12;

}  // namespace

// Lays the bar out from left to right with a running x: each slider returns where the next control
// starts, and the three kit buttons share whatever width is left. The clicks run after this call
// has returned, so their lambdas hold the root and copies of local values, not references to
// locals.
void Root::kitBar(platform::Graphics& g, const platform::Rect& area, bool enabled) {
    Kestomar& k = *plugin;
    const km::Loop& loop = k.project;
    const float left = area.left;
    const float top = area.top;
    const float bottom = area.bottom;

    g.text(platform::Text("km-600", 12.0f, colTextDim), "KEY", platform::Rect(left, top, left + kTitleWidth, bottom));
    const platform::Rect key(left + kTitleWidth, top + 2.0f, left + kKeyButtonRight, bottom - 2.0f);
    // A negative root means no tuning and shows "Off". A value above 11 is shown as the last name:
    // 14 becomes min(14, 11) = 11, "B".
    const bool keyOn = loop.key_root >= 0;
    button(
        g, key, keyOn ? kNoteNames[std::min(loop.key_root, kNoteCount - 1)] : "Off", [this, key] { openKeyMenu(key); },
        kSelected, keyOn, enabled, "Tune the kick, toms and percussion to a root note (off: as recorded)");

    float x = left + kSlidersStart;
    // A double-click sends -1 here, a value outside the shares proper, to go back to the mix as
    // built. The other two sliders keep the default that BarSlider itself gives.
    const BarSlider mix{.label = "MIX",
                        .labelWidth = 34.0f,
                        .kind = kMixSlider,
                        .value = loop.own_share,
                        .valueText = "Auto",
                        .tooltip =
                            "Mix libraries: how often a part takes one of your own or library-folder sounds "
                            "(double-click: as built)",
                        .command = [this](int v) { plugin->SetOwnShare(v, true); },
                        .defaultValue = -1};
    x = barSlider(g, area, x, mix, enabled, BarLook::Kit);
    const BarSlider detail{.label = "DETAIL",
                           .labelWidth = 50.0f,
                           .kind = kDetailSlider,
                           .value = loop.detail,
                           .tooltip = "Rolls on the hats, flams before the backbeat, ghost notes (double-click: none)",
                           .command = [this](int v) { plugin->SetDetail(v, true); }};
    x = barSlider(g, area, x, detail, enabled, BarLook::Kit);
    // Unlike the other two sliders this one also depends on song_mode, passed as `active` apart
    // from the bar's own `enabled`.
    const BarSlider mutate{.label = "MUTATE",
                           .labelWidth = 58.0f,
                           .kind = kMutateSlider,
                           .value = loop.mutate,
                           .active = loop.song_mode,
                           .tooltip = "Song mode: the tops change a little more every 8 bars (double-click: none)",
                           .command = [this](int v) { plugin->SetMutate(v, true); }};
    x = barSlider(g, area, x, mutate, enabled, BarLook::Kit);

    // Three kit buttons 8 apart, the last ending at the bar's right edge.
    const float width = (area.right - x - 2.0f * kKitButtonGap) / 3.0f;
    // With x at 500 and the right edge at 816, the width is (316 - 16) / 3 = 100 and the buttons
    // start at 500, 608 and 716. The last one takes area.right itself, so rounding in the division
    // can't leave it short of the edge.
    const auto kitButton = [&](int i) {
        const float l = x + float(i) * (width + kKitButtonGap);
        return platform::Rect(l, top + 2.0f, i == 2 ? area.right : l + width, bottom - 2.0f);
    };
    // Read once and captured by the click, which therefore asks for the opposite of the state its
    // label showed.
    const bool locked = k.IsKitLocked();
    button(
        g, kitButton(0), locked ? "Kit locked" : "Lock kit", [this, locked] { plugin->SetKitLocked(!locked); },
        kSelected, locked, enabled,
        locked ? "Every sound is locked: new variations change rhythms only. Click to unlock"
               : "Lock every part's sound: new variations change rhythms only");
    button(
        g, kitButton(1), "Save kit",
        [this] {
            // The path arrives in a later callback. The text that SaveKit leaves in `message`
            // becomes the status line, and it is the one answer the user gets.
            chooseSaveFile(kSaveKitChooser, kKitExtension, kKitFileName, [this](const std::string& path) {
                std::string message;
                plugin->SaveKit(path, message);
                plugin->statusText = message;
            });
        },
        kNormal, false, enabled, "Save the sounds and their shaping as a kit");
    button(
        g, kitButton(2), "Load kit",
        [this] {
            // Works like saving: whatever LoadKit writes into `message` replaces the status line.
            chooseFile(kLoadKitChooser, kKitExtension, [this](const std::string& path) {
                std::string message;
                plugin->LoadKit(path, message);
                plugin->statusText = message;
            });
        },
        kNormal, false, enabled, "Load a saved kit onto the parts of this loop");
}

// The menu is a member that is used again at each opening, so it is emptied first; otherwise the
// thirteen items would pile up. "Off" has to stay first to keep the one-place shift against
// kNoteNames.
void Root::openKeyMenu(const platform::Rect& anchor) {
    keyMenu.clear();
    keyMenu.addItem("Off");
    for (const char* name : kNoteNames) keyMenu.addItem(name);
    openMenu(keyMenu, anchor);
}

}  // namespace kmui
