// Runs one plug-in the way a host does: its audio side block by block (time info from a
// transport script, automation and MIDI in before a block, MIDI out after it) and its
// user-interface side (idle and timers, state save and restore). Tests use it in-process as
// the fake host; the standalone program drives it from its audio callback.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/midi_queue.h"
#include "platform/host/transport_script.h"
#include "platform/plugin/plugin.h"

namespace platform {

class HostDriver : private HostLink {
public:
    struct Setup {
        ApiKind api = ApiKind::Lv2;
        std::string hostName = "kmhost";
        int hostVersion = 0;
        double sampleRate = 48000.0;
        int maxBlockSize = 512;
        bool offline = false;
    };
    struct TimedMidi {
        std::int64_t frame = 0;  // from the start of playback
        MidiMessage message;     // offset as the plug-in gave it, clamped into its block
    };
    // What a plug-in build told the host about its own parameter changes.
    struct HostEdit {
        enum class Kind { Begin, Value, End, NoteNames };
        Kind kind;
        int index;
        double normalized;
    };

    HostDriver(std::unique_ptr<Plugin> plugin, Setup setup);
    ~HostDriver() override;
    HostDriver(const HostDriver&) = delete;
    HostDriver& operator=(const HostDriver&) = delete;

    Plugin& plugin() { return *plugin_; }
    template <typename T>
    T& pluginAs() { return static_cast<T&>(*plugin_); }

    // Audio settings; each change resets the plug-in's audio side (ResetAudio).
    double setSampleRate(double sampleRate);  // returns the clamped rate
    void setMaxBlockSize(int frames);
    void setActive(bool active);

    // The transport from the next block on; frame 0 is the start of playback.
    void setTransport(TransportScript script);
    // At an absolute frame; one that lies before the next block arrives at its start.
    void queueMidi(std::int64_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    void automate(std::int64_t frame, int index, double value);

    // Renders `frames` frames: blocks of at most the maximum block size, split where the
    // transport changes so that each block starts with the time info the script gives. A
    // 0-frame call hands the plug-in a block of no frames.
    void process(int frames);
    std::int64_t frame() const { return frame_; }

    // The real-time path of an audio device's callback: the MIDI waiting in `in` reaches the
    // plug-in at the block's start, `frames` frames render into the two `outputs` in blocks of at
    // most the maximum block size, and the messages the plug-in sent go into `out`. Allocates,
    // locks and waits for nothing.
    void renderInto(float* const* outputs, int frames, MidiQueue& in, MidiQueue& out);

    // Keeps every rendered frame (both channels) when on.
    void setCapture(bool capture) { capture_ = capture; }
    const std::vector<float>& captured(int channel) const { return captured_[channel & 1]; }
    std::vector<TimedMidi> takeMidiOut();
    const std::vector<HostEdit>& hostEdits() const { return edits_; }

    // The user-interface side.
    bool saveState(ByteChunk& out);
    // False with a message when the plug-in refuses the chunk.
    bool restoreState(const ByteChunk& chunk, std::string& message);
    void runUi(double nowSeconds) { plugin_->runUi(nowSeconds); }

private:
    void beginEdit(int index) override;
    void setNormalized(int index, double normalized) override;
    void endEdit(int index) override;
    void noteNamesChanged() override;

    void renderBlock(int frames);
    void deliverEvents(std::int64_t blockStart, std::int64_t blockEnd);

    struct PendingMidi {
        std::int64_t frame;
        MidiMessage message;
    };
    struct PendingParam {
        std::int64_t frame;
        int index;
        double value;
    };

    std::unique_ptr<Plugin> plugin_;
    Setup setup_;
    TransportScript script_;
    std::int64_t frame_ = 0;
    bool active_ = false;
    std::vector<PendingMidi> midiIn_;
    std::vector<PendingParam> automation_;
    std::vector<float> out_[2];
    bool capture_ = false;
    std::vector<float> captured_[2];
    std::vector<TimedMidi> midiOut_;
    std::vector<HostEdit> edits_;
};

}  // namespace platform
