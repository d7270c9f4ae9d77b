// The standalone program's MIDI ports through RtMidi: one input whose messages go into a
// lock-free queue for the audio thread, and one output fed from the main thread. JACK MIDI
// while the audio runs on JACK (a server is known to run then), else the ALSA sequencer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/midi_queue.h"

class RtMidiIn;
class RtMidiOut;

namespace platform {

class MidiPorts {
public:
    // The port name settings keep for "no port".
    static constexpr const char* kOff = "off";

    explicit MidiPorts(bool jack);
    ~MidiPorts();
    MidiPorts(const MidiPorts&) = delete;
    MidiPorts& operator=(const MidiPorts&) = delete;

    // False when the MIDI system cannot be reached (no ports work then).
    bool available() const { return in_ != nullptr && out_ != nullptr; }
    std::vector<std::string> inputNames();
    std::vector<std::string> outputNames();

    // Opens the input named `name` ("off" closes it); its short messages on `channel` (1..16,
    // 0 any) go into `into`. Timing messages are ignored. False when no such port opened.
    bool openInput(const std::string& name, int channel, MidiQueue& into);
    bool openOutput(const std::string& name);
    // Sends what the audio thread queued in `from` to the output port (main thread).
    void send(MidiQueue& from);
    void close();

private:
    static void onInput(double, std::vector<unsigned char>* bytes, void* self);

    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiOut> out_;
    bool jack_;
    MidiQueue* into_ = nullptr;
    int channel_ = 0;
};

}  // namespace platform
