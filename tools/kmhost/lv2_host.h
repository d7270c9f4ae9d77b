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

// Where rendered blocks go as they are rendered. A false answer stops the render; failure()
// says why.
class RenderSink {
public:
    virtual ~RenderSink() = default;
    virtual bool audio(const float* left, const float* right, int frames) = 0;
    virtual bool midi(const MidiEvent& event) = 0;
    virtual std::string failure() const { return {}; }
};

// Everything kept in memory (tests and short renders).
struct RenderResult final : RenderSink {
    std::vector<float> channels[2];
    std::vector<MidiEvent> midiOut;  // frames from the start of playback

    bool audio(const float* left, const float* right, int frames) override
    {
        channels[0].insert(channels[0].end(), left, left + frames);
        channels[1].insert(channels[1].end(), right, right + frames);
        return true;
    }
    bool midi(const MidiEvent& event) override
    {
        midiOut.push_back(event);
        return true;
    }
};

// What a plug-in's "ready" output port says; NotTold for plug-ins without one.
enum class Readiness { NotTold, Preparing, Ready, Unable };

class Lv2Host {
public:
    Lv2Host();
    ~Lv2Host();
    Lv2Host(const Lv2Host&) = delete;
    Lv2Host& operator=(const Lv2Host&) = delete;

    // Loads every bundle on LV2_PATH (or the default path), plus `bundle` when not empty.
    // Relative folders, on LV2_PATH too, are taken from the current folder. False with a
    // message when the bundle folder does not exist or holds no manifest.
    bool load(const std::string& bundle, std::string& message);
    // False with a message for an unknown URI, a plug-in without stereo output or one that
    // fails to instantiate. A `maxBlockSize` of 0 announces no largest block; blocks may be
    // longer than the one announced (hosts run them so), and the buffers grow to hold them.
    bool instantiate(const std::string& uri, double sampleRate, int maxBlockSize, std::string& message);

    // Runs one block of `frames` frames with `events` (offsets in the block, in time order,
    // positions before MIDI at the same frame) and appends the output. The low-level step of
    // render(); tests call it for blocks of no frames and for messages cut short.
    struct RawEvent {
        std::uint32_t frame;
        std::vector<std::uint8_t> midi;                  // MIDI bytes, or
        const platform::TimeInfo* position = nullptr;    // a time:Position, or
        const void* atom = nullptr;                      // any atom (header and body), as it is
        // The position as a bar and a float beat in it only, as Ardour tells it (no time:beat).
        bool barBeatOnly = false;
    };
    // False when `out` refused the block.
    bool runBlock(int frames, const std::vector<RawEvent>& events, RenderSink& out, std::int64_t firstFrame);

    // Plays the job block by block into `out`; false with a message when the job names a port
    // the plug-in lacks or the sink stops it.
    bool render(const RenderJob& job, RenderSink& out, std::string& message);

    // Runs a block of no frames and reads the plug-in's "ready" output port.
    Readiness readiness();
    // Waits until the plug-in is ready to play, at most `timeoutSeconds` (0: no limit). True at
    // once for a plug-in that does not tell; false with a message when the time runs out or the
    // plug-in cannot play (with what it logged as the reason).
    bool waitUntilReady(double timeoutSeconds, std::string& message);

    // The bytes offered to the plug-in's MIDI output each block (at most its buffer's; tests offer
    // odd sizes), and the most it wrote in one block since instantiate().
    void setMidiOutCapacity(std::uint32_t bytes);
    std::uint32_t midiOutPeak() const;

    bool setControl(const std::string& symbol, float value);
    // What a control port (input or output) holds; NaN for a symbol the plug-in lacks.
    float control(const std::string& symbol) const;
    // Announces a new largest block through the plug-in's options interface, between blocks, as a
    // host does when its audio's block size changes. False when the plug-in has no such interface
    // or refuses the option.
    bool announceMaxBlock(int frames);
    // Tells the plug-in, through its lv2:freeWheeling port, that it renders faster than real
    // time (kmhost does). False when it has no such port.
    bool setFreeWheeling(bool on);

    // Saves into `folder` as "state.ttl" (and lilv's "manifest.ttl"), as platform::AtomicFolder
    // writes: the folder is made, or replaced whole when it holds a state saved before; a folder
    // holding anything else, or those names as anything but files, is refused and left as it is.
    // canSaveState tells beforehand, making nothing. Restores from such a file. A file that is not
    // whole Turtle (cut short, unterminated) or a plug-in that refuses the state makes
    // restoreState false with the reason.
    static bool canSaveState(const std::string& folder, std::string& message);
    bool saveState(const std::string& folder, std::string& message);
    bool restoreState(const std::string& file, std::string& message);

    // The instance's handle (for tests that look inside our own plug-ins) and its state
    // interface.
    void* handle() const;
    const void* extensionData(const char* uri) const;
    double sampleRate() const { return sampleRate_; }
    std::uint32_t mapUri(const char* uri);

    // Errors and warnings the plug-in logged through log:log.
    std::vector<std::string> log() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    double sampleRate_ = 48000.0;
};

}  // namespace kmhost
