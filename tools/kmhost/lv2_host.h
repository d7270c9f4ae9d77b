// A small LV2 host on lilv: finds a plug-in by URI, instantiates it, plays a transport script
// with MIDI and parameter changes block by block, collects its audio and MIDI out, and saves
// and restores its state through lilv. kmhost is this plus a command line; tests use it
// in-process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/transport_script.h"
#include "platform/plugin/midi_message.h"

namespace kmhost {

struct MidiEvent {
    std::int64_t frame = 0;  // from the start of playback
    platform::MidiMessage message;
};

struct ParamChange {
    std::int64_t frame = 0;
    std::string symbol;
    float value = 0.0f;
};

struct RenderJob {
    platform::TransportScript script;
    std::int64_t frames = 0;
    int blockSize = 512;
    std::vector<MidiEvent> midiIn;
    std::vector<ParamChange> params;
};

struct RenderResult {
    std::vector<float> channels[2];
    std::vector<MidiEvent> midiOut;  // frames from the start of playback
};

class Lv2Host {
public:
    Lv2Host();
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Loads every bundle on LV2_PATH (or the default path), plus `bundle` when not empty.
    // False with a message when the bundle folder does not exist or holds no manifest.
    bool load(const std::string& bundle, std::string& message);
    // False with a message for an unknown URI, a plug-in without stereo output or one that
    // fails to instantiate.
    bool instantiate(const std::string& uri, double sampleRate, int maxBlockSize, std::string& message);

    // Runs one block of `frames` frames with `events` (offsets in the block, in time order,
    // positions before MIDI at the same frame) and appends the output. The low-level step of
    // render(); tests call it for blocks of no frames and for messages cut short.
    struct RawEvent {
        std::uint32_t frame;
        std::vector<std::uint8_t> midi;                  // MIDI bytes, or
        const platform::TimeInfo* position = nullptr;    // a time:Position
    };
    void runBlock(int frames, const std::vector<RawEvent>& events, RenderResult& out, std::int64_t firstFrame);

    bool render(const RenderJob& job, RenderResult& out, std::string& message);

    bool setControl(const std::string& symbol, float value);
    // Tells the plug-in, through its lv2:freeWheeling port, that it renders faster than real
    // time (kmhost does). False when it has no such port.
    bool setFreeWheeling(bool on);

    // Saves into `folder` as "state.ttl"; restores from such a file. A plug-in that refuses
    // the state makes restoreState false with its message.
    bool saveState(const std::string& folder, std::string& message);
    bool restoreState(const std::string& file, std::string& message);

    // The instance's handle (for tests that look inside our own plug-ins) and its state
    // interface.
    void* handle() const;
    const void* extensionData(const char* uri) const;
    double sampleRate() const { return sampleRate_; }
    std::uint32_t mapUri(const char* uri);

    // Messages the plug-in logged through log:log.
    const std::vector<std::string>& log() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    double sampleRate_ = 48000.0;
};

}  // namespace kmhost
