#include "app/app_host.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/audio_backend.h"
#include "plugin/kestomar.h"

namespace app {

namespace {

constexpr int kMaxBlock = 512;

platform::HostDriver::Setup setupFor(const Settings& settings) {
    platform::HostDriver::Setup setup;
    setup.api = platform::ApiKind::Standalone;
    setup.hostName = "Kestomar";
    setup.sampleRate = settings.sampleRate;
    setup.maxBlockSize = kMaxBlock;
    return setup;
}

}  // namespace

AppHost::AppHost(const Options& options, std::filesystem::path settingsFile)
    : options_(options), settingsFile_(std::move(settingsFile)), settings_(readSettings(settingsFile_)) {
    // A first start writes the defaults once; a file that exists is left as it is (one that
    // cannot be read or written is no reason to stop: the values in memory stand).
    writeSettings(settingsFile_, settings_);
    driver_ = std::make_unique<platform::HostDriver>(createKestomar(), setupFor(settings_));
}

AppHost::~AppHost() {
    stopAudio();
    driver_.reset();
}

Kestomar& AppHost::plugin() { return driver_->pluginAs<Kestomar>(); }

void AppHost::render(float* const* channels, int frames) {
    if (!rendering_.load(std::memory_order_acquire)) {
        std::fill(channels[0], channels[0] + frames, 0.0f);
        std::fill(channels[1], channels[1] + frames, 0.0f);
        return;
    }
    driver_->renderInto(channels, frames, midiIn_, midiOut_);
}

bool AppHost::startAudio() {
    stopAudio();
    const auto render = [this](float* const* channels, int frames) { this->render(channels, frames); };
    bool played = false;
    if (!options_.noIo) {
        platform::AudioDevice::Request request{settings_.outputDevice, settings_.sampleRate, settings_.buffer};
        std::string error;
        played = audio_.open(platform::computerAudioBackends(), request, render, opened_, error);
        // The message box only asks to check the settings; the terminal gets the reason.
        if (!played && !error.empty()) std::fprintf(stderr, "Kestomar: no audio device: %s\n", error.c_str());
        if (played && opened_.replaced) {
            settings_.outputDevice = opened_.output;
            writeSettings(settingsFile_, settings_);
        }
    }
    if (!played) audio_.openNull(settings_.sampleRate, settings_.buffer, render, opened_);
    // The stream's own rate; the callback renders silence until the instrument knows it.
    driver_->setSampleRate(opened_.sampleRate);
    rendering_.store(true, std::memory_order_release);
    if (!options_.noIo) openMidi();
    return played || options_.noIo;
}

void AppHost::openMidi() {
    const bool jack = opened_.api == "JACK";
    // Without the sequencer device RtMidi would only print its failure.
    std::error_code ignored;
    if (!jack && !std::filesystem::exists("/dev/snd/seq", ignored)) return;
    midi_ = std::make_unique<platform::MidiPorts>(jack);
    if (!midi_->available()) return;
    midi_->openInput(settings_.midiInput, settings_.midiInChannel, midiIn_);
    midi_->openOutput(settings_.midiOutput);
}

void AppHost::stopAudio() {
    if (midi_) midi_->close();
    midi_.reset();
    audio_.close();
    rendering_.store(false, std::memory_order_release);
}

bool AppHost::applySettings(const Settings& settings, std::string* why) {
    settings_ = settings;
    settings_.driver = 0;
    const bool written = writeSettings(settingsFile_, settings_, why);
    startAudio();
    return written;
}

std::vector<std::string> AppHost::outputDevices() {
    std::vector<std::string> names;
    for (const platform::AudioDeviceInfo& d : audio_.outputs())
        if (d.outputs > 0 && !d.name.empty()) names.push_back(d.name);
    return names;
}

std::vector<std::string> AppHost::midiInputs() { return midi_ ? midi_->inputNames() : std::vector<std::string>{}; }
std::vector<std::string> AppHost::midiOutputs() { return midi_ ? midi_->outputNames() : std::vector<std::string>{}; }

void AppHost::pumpMidi() {
    if (midi_) midi_->send(midiOut_);
    else midiOut_.clear();
}

}  // namespace app
