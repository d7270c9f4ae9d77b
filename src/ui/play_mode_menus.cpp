// The play-mode button's two menus (plug-in builds only): the play-mode menu (how the loop plays
// against the DAW, the Output switch, the MIDI note map, MIDI import, help) and, on a right-click,
// the diagnostics menu (recording host events for support). Both are action menus, rebuilt from
// the state of the moment every time they open.
#include <string>

#include "midi/note_map.h"
#include "plugin/kestomar.h"
#include "ui/root.h"

namespace kmui {

namespace {

// Fills two menus from the plugin's current state and opens them at the button. A row's text and
// its action go in together through addMenuItem, and each menu is cleared along with its list of
// actions, so the two stay in step. Ticks and disabled rows show the state at opening; the actions
// run later, act on the plugin and report through its statusText. Import and saving go through a
// file chooser, whose callback receives the path.
constexpr const char* kMidiExtensions = "mid midi";
constexpr const char* kDiagnosticsExtension = "txt";
constexpr Root::ChooserUse kMidiChooser{"Choose a MIDI file to import", "midi files"};
constexpr Root::ChooserUse kDiagnosticsChooser{"Save the diagnostics as", "diagnostics"};
// Sets a line off as detail of the row above it.
constexpr const char* kInfoIndent = "    ";

// One row's text, the mode it sets and the status message shown after the click. It holds only
// pointers to literals, so an action can keep its own copy.
struct PlayModeItem {
    const char* text;
    std::int32_t mode;
    const char* message;
};
constexpr PlayModeItem kLoopItem{"Play the loop with the DAW", Kestomar::kPlayLoop,
                                 "KESTO MAR plays its loop with your DAW and sends the notes out as MIDI."};
constexpr PlayModeItem kGateItem{"Gate the loop by DAW notes", Kestomar::kPlayGate,
                                 "The loop plays only while your DAW holds a note on this channel. FL Studio: one long "
                                 "note across the pattern, then the Channel Rack switch mutes it."};
constexpr PlayModeItem kNotesItem{
    "Play the DAW's notes (Kick = C5)", Kestomar::kPlayNotes,
    "Your DAW's notes play the parts (Kick C5, then up). Muting the channel silences it."};
constexpr PlayModeItem kOffItem{"Stay quiet when the DAW plays", Kestomar::kPlayOff,
                                "KESTO MAR stays quiet when your DAW plays. Use its own play button."};

}  // namespace

void Root::openDawMenu(const platform::Rect& anchor) {
    Kestomar& k = *plugin;
    dawMenu.clear();
    dawMenuActions.clear();
    // Such a line has an empty action, no tick and is disabled; the last two flags are the tick
    // and whether the row can be chosen.
    const auto info = [this](const std::string& text) { addMenuItem(dawMenu, dawMenuActions, text, {}, false, false); };
    // Read once, so the ticks of the four modes agree even if the mode changes while the menu is
    // built.
    const std::int32_t mode = k.playMode.load();
    const auto playModeItem = [&](const PlayModeItem& item) {
        // The action also matters for the mode that is already ticked: choosing Gate again in an
        // older project drops its legacy rule, and the extra line below is gone at the next
        // opening.
        addMenuItem(
            dawMenu, dawMenuActions, item.text,
            [this, item] {
                // Picking a mode ends an older project's gate rule; no undo step, nothing saved.
                plugin->legacyGate.exchange(false);
                plugin->playMode.exchange(item.mode);
                plugin->statusText = item.message;
            },
            mode == item.mode, true);
    };
    playModeItem(kLoopItem);
    playModeItem(kGateItem);
    // Shown only in gate mode and only while the older rule still holds; firstNoteSeen decides
    // which half of that rule is described.
    if (mode == Kestomar::kPlayGate && k.legacyGate.load())
        info(std::string(kInfoIndent) + (k.firstNoteSeen.load() ? "Older project: gated since the first DAW note"
                                                                : "Older project: plays until the first DAW note"));
    playModeItem(kNotesItem);
    playModeItem(kOffItem);
    addMenuSeparator(dawMenu, dawMenuActions);

    const platform::Parameter* output = k.param(Kestomar::kParamOutput);
    // A parameter that cannot be found counts as on, and so does any value from 0.5 up.
    const bool outputOn = output == nullptr || output->value() >= 0.5;
    addMenuItem(
        dawMenu, dawMenuActions, "Output on",
        [this, outputOn] {
            // Switches away from the state the tick showed, not from the state at the click, so
            // the row does what it displayed even if the parameter has moved meanwhile. The
            // message follows the same captured state.
            plugin->SetOutputOn(!outputOn);
            plugin->statusText = outputOn ? "KESTO MAR's output is off. Your DAW can automate this switch (Output)."
                                          : "KESTO MAR's output is on.";
        },
        outputOn, true);
    addMenuSeparator(dawMenu, dawMenuActions);

    // Without parts the note-map rows and the import stay visible but disabled.
    const bool parts = !k.project.tracks.empty();
    const bool compact = km::isCompactNoteMap(k.project);
    addMenuItem(
        dawMenu, dawMenuActions, "Fixed notes: one per kind (Kick C5, Clap C#5 ...)",
        [this] { plugin->SetNoteMapMode(0); }, !compact, parts);
    addMenuItem(
        dawMenu, dawMenuActions, "Compact notes: the parts from C5 up", [this] { plugin->SetNoteMapMode(1); }, compact,
        parts);
    // Only the compact map gets this row; in fixed mode it is left out, not just disabled.
    if (compact)
        addMenuItem(
            dawMenu, dawMenuActions, "Number the parts again from C5", [this] { plugin->RenumberNotes(); }, false,
            true);
    if (parts) {
        info(compact ? "Notes now (Compact):" : "Notes now (Fixed):");
        // The list is a snapshot, so a renumbering shows the next time the menu opens.
        for (const auto& [note, name] : km::noteMapRows(k.project))
            info(kInfoIndent + km::noteName(unsigned(note)) + " (" + std::to_string(note) + ")   " + name);
    }
    addMenuSeparator(dawMenu, dawMenuActions);
    addMenuItem(
        dawMenu, dawMenuActions, "Import MIDI file...", [this] { pickMidiFile(); }, false, parts);
    addMenuItem(
        dawMenu, dawMenuActions, "Help: DAW, MIDI and mute", [this] { dawHelpOpen = true; }, false, true);
    openMenu(dawMenu, anchor);
}

// The recording flag and the number of lines are read once for the whole menu. A mark can be added
// only while recording; saving is also possible afterwards, as long as lines are left.
void Root::openDiagMenu(const platform::Rect& anchor) {
    Kestomar& k = *plugin;
    diagMenu.clear();
    diagMenuActions.clear();
    const bool recording = k.hostDiagnostics.load();
    const std::size_t lines = k.diagLog.size();
    addMenuItem(
        diagMenu, diagMenuActions, "Record host events (for support)",
        [this, recording] {
            plugin->SetHostDiagnostics(!recording);
            // The flag is read back after the switch, so the message tells what holds now and not
            // what was asked for.
            plugin->statusText =
                plugin->hostDiagnostics.load()
                    ? "Recording what the host sends. Do the test, then right-click here and Save diagnostics."
                    : "Host events are no longer recorded.";
        },
        recording, true);
    addMenuItem(
        diagMenu, diagMenuActions, "Add a mark to the log",
        [this] { plugin->statusText = "Mark " + std::to_string(plugin->AddLogMark()) + " in the log."; }, false,
        recording);
    addMenuItem(
        diagMenu, diagMenuActions, "Save diagnostics...",
        [this] {
            // SaveDiagnostics writes its outcome into the message, which is shown as it is; this
            // callback does not tell success from failure.
            chooseSaveFile(kDiagnosticsChooser, kDiagnosticsExtension, Kestomar::kDiagnosticsFileName,
                           [this](const std::string& path) {
                               std::string message;
                               plugin->SaveDiagnostics(path, message);
                               plugin->statusText = message;
                           });
        },
        false, lines > 0 || recording);
    // For reading only: the row has no action and is disabled.
    addMenuItem(diagMenu, diagMenuActions, std::to_string(lines) + " lines recorded", {}, false, false);
    openMenu(diagMenu, anchor);
}

// The outcome of the import comes back in the message and goes to the status line unchanged,
// whether it worked or not.
void Root::pickMidiFile() {
    chooseFile(kMidiChooser, kMidiExtensions, [this](const std::string& path) {
        std::string message;
        plugin->ImportMidiFile(path, message);
        plugin->statusText = message;
    });
}

}  // namespace kmui
