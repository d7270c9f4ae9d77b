// The standalone program's host: it owns the instrument (through the host driver), the settings
// file, the audio output and the MIDI ports. Everything here runs on the main thread except the
// render callback, which the audio device calls.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/settings.h"
#include "platform/host/audio_device.h"
#include "platform/host/host_driver.h"
#include "platform/host/midi_ports.h"
#include "platform/host/midi_queue.h"

class Kestomar;

namespace app {

class AppHost {
public:
    // Makes the instrument and reads the settings (the file at `settingsFile`, written only when
    // missing).
    AppHost(const Options& options, std::filesystem::path settingsFile);
    // Lets the audio callback end, closes the stream and the MIDI ports, then the instrument.
    ~AppHost();
    AppHost(const AppHost&) = delete;
    AppHost& operator=(const AppHost&) = delete;

    // Opens the stored (or the default) output on the first audio system that plays, and the
    // stored MIDI ports. Without a device the null device plays instead; then, unless headless,
    // the answer is false ("Please check the audio settings" is due). Headless: the null device,
    // no MIDI port, true.
    bool startAudio();
    void stopAudio();

    // The Preferences' OK: stores `settings`, writes the values that changed into the file and
    // reopens the devices. False, with the reason in `why`, when the file could not take them:
    // they stand for this run all the same.
    bool applySettings(const Settings& settings, std::string* why = nullptr);

    Kestomar& plugin();
    platform::HostDriver& driver() { return *driver_; }
    const Settings& settings() const { return settings_; }
    const std::filesystem::path& settingsFile() const { return settingsFile_; }
    bool headless() const { return options_.noIo; }
    // "JACK", "PulseAudio", "ALSA" or "none".
    const std::string& audioApi() const { return opened_.api; }
    const std::string& audioOutput() const { return opened_.output; }
    // The rate and buffer the stream runs at (the system's, where it did not take the stored ones).
    int audioRate() const { return opened_.sampleRate; }
    int audioBuffer() const { return opened_.bufferFrames; }

    // Output devices of the audio system in use, and the MIDI ports (for Preferences).
    std::vector<std::string> outputDevices();
    std::vector<std::string> midiInputs();
    std::vector<std::string> midiOutputs();

    // Main thread, often: sends what the instrument played to the MIDI output.
    void pumpMidi();

private:
    void render(float* const* channels, int frames);
    void openMidi();

    Options options_;
    std::filesystem::path settingsFile_;
    Settings settings_;
    std::unique_ptr<platform::HostDriver> driver_;
    platform::AudioDevice audio_;
    platform::AudioDevice::Opened opened_;
    std::unique_ptr<platform::MidiPorts> midi_;
    platform::MidiQueue midiIn_;
    platform::MidiQueue midiOut_;
    std::atomic<bool> rendering_{false};  // the driver is set up for the stream that runs
};

}  // namespace app
