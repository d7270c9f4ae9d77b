/*
 * Shows a modal settings dialog and hands back the edited values only on OK. The view keeps its
 * own copy of the settings; a click on a row opens a popup list, and the pick is written into that
 * copy. Drawing and hit testing share the same rectangle methods, so what is seen is what can be
 * clicked. Buttons and keys merely set result_, which the loop in runPreferences() checks after
 * each batch of events.
 */
#include "app/preferences.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_host.h"
#include "platform/gfx/graphics.h"
#include "platform/host/audio_device.h"
#include "platform/host/midi_ports.h"
#include "platform/window/x11_window.h"

namespace app {

namespace {

const platform::Color kPreferencesBackground = platform::Color::rgb(0x1b1b20);
const platform::Color kBox = platform::Color::rgb(0x2e2e36);
const platform::Color kAccent = platform::Color::rgb(0xe8b04b);
const platform::Text kLabel("", 13.0f, platform::Color::rgb(0xc8c8d0));
const platform::Text kValue("", 13.0f, platform::Color::rgb(0xffffff));
const platform::Text kButton("", 13.0f, platform::Color::rgb(0xffffff), platform::Align::Center);
constexpr float kMargin = 16.0f;
constexpr float kLabelWidth = 170.0f;
const int kRates[] = {44100, 48000, 88200, 96000};
const int kBuffers[] = {64, 128, 256, 512, 1024, 2048};

// The order must match the list built in rows(), because draw() and onMouseDown() use these values
// as indices into it.
enum RowIndex { kSystemRow, kOutputRow, kRateRow, kBufferRow, kMidiInRow, kMidiInChannelRow, kMidiOutRow, kRowCount };

std::vector<std::string> withFirst(std::string first, const std::vector<std::string>& rest) {
    std::vector<std::string> all{std::move(first)};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

std::string channelText(int channel) { return channel == 0 ? "Any" : std::to_string(channel); }

}  // namespace

// The base starts with height 0 because height() is a member function and may not be called before
// the base is built; the body then sets the real bounds.
PreferencesView::PreferencesView(Settings settings, DeviceChoices choices)
    : platform::Control(platform::Rect(0, 0, kWidth, 0)), settings_(std::move(settings)), choices_(std::move(choices)) {
    setBounds(platform::Rect(0, 0, kWidth, height()));
}

// Seven rows and one more for the buttons: 16 * 2 + 34 * 8 + 8 = 312.
float PreferencesView::height() const { return kMargin * 2 + kRowHeight * (kRowCount + 1) + 8.0f; }

// Built afresh on each call. The texts double as the values that choose() stores, so changing a
// label such as "Any" means changing its reader too.
std::vector<PreferencesView::Row> PreferencesView::rows() const {
    std::vector<std::string> rates, buffers, channels;
    for (int r : kRates) rates.push_back(std::to_string(r));
    for (int b : kBuffers) buffers.push_back(std::to_string(b));
    for (int c = 0; c <= 16; ++c) channels.push_back(channelText(c));
    return {
        {"Audio system", {}},
        {"Output device", withFirst(platform::AudioDevice::kDefaultName, choices_.outputs)},
        {"Sample rate", rates},
        {"Buffer size", buffers},
        {"MIDI input", withFirst(platform::MidiPorts::kOff, choices_.midiInputs)},
        {"MIDI input channel", channels},
        {"MIDI output", withFirst(platform::MidiPorts::kOff, choices_.midiOutputs)},
    };
}

std::string PreferencesView::value(int row) const {
    switch (row) {
        case kSystemRow: return choices_.audioSystem;
        case kOutputRow: return settings_.outputDevice;
        case kRateRow: return std::to_string(settings_.sampleRate);
        case kBufferRow: return std::to_string(settings_.buffer);
        case kMidiInRow: return settings_.midiInput;
        case kMidiInChannelRow: return channelText(settings_.midiInChannel);
        case kMidiOutRow: return settings_.midiOutput;
        default: return {};
    }
}

// With 44100 stored and the stream at 48000 this gives "48000 (stored: 44100)". Rows other than
// rate and buffer have no running value and show the stored one alone.
std::string PreferencesView::shown(int row) const {
    const int running = row == kRateRow ? choices_.runningRate : row == kBufferRow ? choices_.runningBuffer : 0;
    const std::string stored = value(row);
    if (running <= 0 || std::to_string(running) == stored) return stored;
    return std::to_string(running) + " (stored: " + stored + ")";
}

void PreferencesView::choose(int row, const std::string& option) {
    switch (row) {
        case kOutputRow: settings_.outputDevice = option; break;
        // The number parses because the option comes from rows(), which made it with
        // std::to_string.
        case kRateRow: settings_.sampleRate = int(std::strtol(option.c_str(), nullptr, 10)); break;
        case kBufferRow: settings_.buffer = int(std::strtol(option.c_str(), nullptr, 10)); break;
        case kMidiInRow: settings_.midiInput = option; break;
        case kMidiInChannelRow: settings_.midiInChannel = option == "Any" ? 0 : int(std::strtol(option.c_str(), nullptr, 10)); break;
        case kMidiOutRow: settings_.midiOutput = option; break;
        default: break;
    }
    setDirty();
}

// Row 0 spans 186 to 544 across and 20 to 46 down; the 4 taken off at top and bottom leave a gap
// of 8 between neighbouring boxes.
platform::Rect PreferencesView::valueBox(int row) const {
    const float top = kMargin + kRowHeight * float(row);
    return platform::Rect(kMargin + kLabelWidth, top + 4.0f, kWidth - kMargin, top + kRowHeight - 4.0f);
}

// Placed from the bottom edge up: at height 312 the button runs from 266 to 292, 16 below the last
// row's box. OK and Cancel are both 90 wide.
platform::Rect PreferencesView::okButton() const {
    const float top = height() - kMargin - kRowHeight + 4.0f;
    return platform::Rect(kWidth - kMargin - 200.0f, top, kWidth - kMargin - 110.0f, top + kRowHeight - 8.0f);
}

platform::Rect PreferencesView::cancelButton() const {
    const platform::Rect ok = okButton();
    return platform::Rect(ok.right + 20.0f, ok.top, kWidth - kMargin, ok.bottom);
}

void PreferencesView::draw(platform::Graphics& g) {
    g.fillRect(kPreferencesBackground, bounds());
    const std::vector<Row> all = rows();
    for (int row = 0; row < kRowCount; ++row) {
        const platform::Rect box = valueBox(row);
        g.text(kLabel, all[std::size_t(row)].label, platform::Rect(kMargin, box.top, box.left - 8.0f, box.bottom));
        if (!all[std::size_t(row)].options.empty()) g.fillRoundRect(kBox, box, 4.0f);
        // Keeps a long device name from running out of its box.
        g.pushClip(box);
        g.text(kValue, shown(row), platform::Rect(box.left + 8.0f, box.top, box.right - 8.0f, box.bottom));
        g.popClip();
    }
    g.fillRoundRect(kAccent, okButton(), 4.0f);
    g.text(kButton, "OK", okButton());
    g.fillRoundRect(kBox, cancelButton(), 4.0f);
    g.text(kButton, "Cancel", cancelButton());
}

void PreferencesView::onMouseDown(float x, float y, const platform::MouseMod&) {
    if (okButton().contains(x, y)) {
        result_ = Result::Ok;
        return;
    }
    if (cancelButton().contains(x, y)) {
        result_ = Result::Cancel;
        return;
    }
    const std::vector<Row> all = rows();
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = all[std::size_t(row)];
        // A row without options, such as the audio system, ignores clicks, and without a host
        // there is nothing to open the list.
        if (r.options.empty() || !valueBox(row).contains(x, y) || host() == nullptr) continue;
        menu_.clear();
        // Compares with the stored value, not the text from shown(), whose "(stored: ...)" form
        // would match no option. A stored device that is absent from the list leaves every item
        // unmarked.
        const std::string current = value(row);
        for (const std::string& option : r.options) menu_.addItem(option, option == current);
        // Remembered for onPopupMenuSelection(), which is told the item but not the row.
        menuRow_ = row;
        host()->openPopupMenu(*this, menu_, valueBox(row));
        return;
    }
}

void PreferencesView::onPopupMenuSelection(platform::PopupMenu* menu, int index) {
    if (menu != &menu_ || index < 0 || index >= menu_.size() || menuRow_ < 0) return;
    choose(menuRow_, menu_.item(index).text);
}

bool PreferencesView::key(const platform::KeyPress& key, bool keyUp) {
    // Releases are refused, so letting go of a Return pressed before the dialog opened does not
    // accept it.
    if (keyUp) return false;
    if (key.vk == platform::vk::kReturn) result_ = Result::Ok;
    else if (key.vk == platform::vk::kEscape) result_ = Result::Cancel;
    else return false;
    return true;
}

DeviceChoices deviceChoices(AppHost& host) {
    // Filled by position, so the order has to follow the fields of DeviceChoices.
    return {host.audioApi(),  host.outputDevices(), host.midiInputs(),
            host.midiOutputs(), host.audioRate(),  host.audioBuffer()};
}

bool runPreferences(AppHost& host, Settings& settings, unsigned long over, const std::function<void()>& meanwhile) {
    auto made = std::make_unique<PreferencesView>(settings, deviceChoices(host));
    // Ownership moves to the window at attach(), so this pointer is good only while `window`
    // lives, which covers the reads after the loop.
    PreferencesView* view = made.get();
    platform::WindowSpec spec;
    spec.title = "Preferences";
    spec.baseWidth = PreferencesView::kWidth;
    spec.baseHeight = view->height();
    spec.minWidth = spec.maxWidth = int(spec.baseWidth);
    spec.minHeight = spec.maxHeight = int(spec.baseHeight);
    spec.resizer = false;
    spec.over = over;
    spec.centred = over == 0;
    std::string error;
    std::unique_ptr<platform::X11Window> window = platform::X11Window::open(spec, error);
    if (!window) return false;
    window->attach(std::move(made));
    window->setKeyHandler([view](const platform::KeyPress& key, bool keyUp) { return view->key(key, keyUp); });
    // Closing the window ends the loop with the result still Open, which counts as Cancel below.
    while (window->processEvents() && view->result() == PreferencesView::Result::Open) {
        meanwhile();
        std::this_thread::sleep_for(std::chrono::milliseconds(platform::X11Window::kIdleMs));
    }
    if (view->result() != PreferencesView::Result::Ok) return false;
    settings = view->settings();
    return true;
}

}  // namespace app
