// A test instrument on the plug-in base: a short click for every MIDI note-on, the notes sent
// back out on channel 1 at their offsets, a note on channel 10 on every quarter note of the
// host's running transport, and a record of what it saw (time info per block, automation,
// MIDI in, which thread ran its user-interface side). Built into the tests and, as an LV2
// bundle, loaded through the wrapper.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugin/plugin.h"
#include "platform/plugin/timer.h"

namespace kmtest {

class ClickSynth : public platform::Plugin {
public:
    static constexpr const char* kUri = "urn:kestomar:test:click";
    static constexpr int kLevel = 0;
    static constexpr int kOutput = 1;
    static constexpr int kClickFrames = 48;
    static constexpr std::uint8_t kBeatNote = 36;
    static constexpr std::uint8_t kBarNote = 37;
    static constexpr int kTimerMs = 50;

    struct BlockSeen {
        std::int64_t start;  // frames rendered before the block
        int frames;
        platform::TimeInfo time;
        double sampleRate;
        bool offline;
    };
    struct ParamSeen {
        std::int64_t frame;
        int index;
        double value;
        Source source;
    };
    struct MidiSeen {
        std::int64_t frame;
        platform::MidiMessage message;
    };

    static platform::PluginConfig makeConfig();
    ClickSynth();
    ~ClickSynth() override;

    bool WriteState(platform::ByteChunk& chunk) override;
    int ReadState(const platform::ByteChunk& chunk, int start) override;
    void ParameterChanged(int index, Source source, int sampleOffset) override;
    bool NoteName(int note, char* text) override;
    void HostIdle() override;
    void RenderBlock(float* const* outputs, int frames) override;
    void ReceiveMidi(const platform::MidiMessage& message) override;
    void ResetAudio() override;

    // Written into the state (user-interface side).
    void setStateText(std::string text) { stateText_ = std::move(text); }
    const std::string& stateText() const { return stateText_; }

    // What it saw; read once the host has stopped calling it (or, for the counters, any time).
    const std::vector<BlockSeen>& blocks() const { return blocks_; }
    const std::vector<ParamSeen>& params() const { return params_; }
    const std::vector<MidiSeen>& midiIn() const { return midiIn_; }
    int resets() const { return resets_; }
    int ticks() const { return ticks_.load(); }
    int idles() const { return idles_.load(); }
    // Parameter changes the editor made.
    int uiChanges() const { return uiChanges_.load(); }
    int overlaps() const { return overlaps_.load(); }
    // True once a timer or the idle hook ran on the thread that renders.
    bool uiRanOnAudioThread() const { return uiOnAudio_.load(); }

private:
    void enterUi();
    void leaveUi();

    std::unique_ptr<platform::Timer> timer_;
    std::string stateText_;
    std::vector<BlockSeen> blocks_;
    std::vector<ParamSeen> params_;
    std::vector<MidiSeen> midiIn_;
    std::int64_t rendered_ = 0;
    std::size_t firstNewNote_ = 0;  // midiIn_ from here on arrived for the coming block
    int clickLeft_ = 0;
    float clickGain_ = 0.0f;
    int resets_ = 0;
    std::atomic<int> ticks_{0};
    std::atomic<int> idles_{0};
    std::atomic<int> uiChanges_{0};
    std::atomic<int> overlaps_{0};
    std::atomic<bool> inUi_{false};
    std::atomic<std::thread::id> audioThread_{};
    std::atomic<bool> uiOnAudio_{false};
};

}  // namespace kmtest
