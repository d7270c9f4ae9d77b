// The "Preferences" window: the audio output, its rate and buffer, and the MIDI ports, each a
// list to pick from, with OK and Cancel. Modal, in a window of its own.
#pragma once

#include <functional>

#include <string>
#include <vector>

#include "app/settings.h"
#include "platform/gfx/control.h"
#include "platform/gfx/popup_menu.h"

namespace app {

class AppHost;

// What the window offers to choose from.
struct DeviceChoices {
    std::string audioSystem;  // shown, not chosen: the libraries' own choice
    std::vector<std::string> outputs;
    std::vector<std::string> midiInputs;
    std::vector<std::string> midiOutputs;
    // What the stream really runs at (the audio system may not take the stored choice); 0: the
    // stored choice.
    int runningRate = 0;
    int runningBuffer = 0;
};

// What the host's devices offer, and what its stream runs at.
DeviceChoices deviceChoices(AppHost& host);

class PreferencesView : public platform::Control {
public:
    static constexpr float kWidth = 560.0f;
    static constexpr float kRowHeight = 34.0f;
    enum class Result { Open, Ok, Cancel };

    PreferencesView(Settings settings, DeviceChoices choices);

    const Settings& settings() const { return settings_; }
    Result result() const { return result_; }
    float height() const;
    // The box of row `row` that opens its list, and the OK and Cancel buttons.
    platform::Rect valueBox(int row) const;
    platform::Rect okButton() const;
    platform::Rect cancelButton() const;
    // Return is OK, Escape is Cancel.
    bool key(const platform::KeyPress& key, bool keyUp);

    void draw(platform::Graphics& g) override;
    void onMouseDown(float x, float y, const platform::MouseMod& mod) override;
    void onPopupMenuSelection(platform::PopupMenu* menu, int index) override;

private:
    struct Row {
        const char* label;
        std::vector<std::string> options;  // empty: shown, not chosen
    };
    std::vector<Row> rows() const;
    std::string value(int row) const;  // the stored choice
    std::string shown(int row) const;  // as drawn: the running rate or buffer, then the choice
    void choose(int row, const std::string& option);

    Settings settings_;
    DeviceChoices choices_;
    Result result_ = Result::Open;
    platform::PopupMenu menu_;
    int menuRow_ = -1;
};

// Shows the window with `settings`, centred on the window `over` and kept above it (0: on the
// screen), running `meanwhile` every 20 ms until it closes; true with the edited values in
// `settings` after OK, false (nothing changed) after Cancel or closing the window.
bool runPreferences(AppHost& host, Settings& settings, unsigned long over, const std::function<void()>& meanwhile);

}  // namespace app
