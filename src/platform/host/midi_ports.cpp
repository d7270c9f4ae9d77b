/*
 * Connects one MIDI input and one MIDI output, chosen by port name, to message queues. The
 * constructor makes both RtMidi clients or neither, and openInput and openOutput share openNamed
 * to find their port. Incoming bytes reach onInput through RtMidi's callback and go into the queue
 * given to openInput, which must outlive the open port; send empties another queue to the output.
 */
#include "platform/host/midi_ports.h"

#include <rtmidi/RtMidi.h>

#include "platform/host/jack_probe.h"

namespace platform {

namespace {

constexpr const char* kClientName = "Kestomar";

// With an error callback set, RtMidi reports failures here instead of throwing, so openNamed has
// to ask isPortOpen whether a port opened.
void quiet(RtMidiError::Type, const std::string&, void*) {}

template <typename Port>
std::vector<std::string> namesOf(Port& port) {
    std::vector<std::string> names;
    const unsigned count = port.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(port.getPortName(i));
    return names;
}

template <typename Port>
bool openNamed(Port& port, const std::string& name, const char* ownName, bool jack) {
    // The old port closes before the name is looked at, so an unknown name leaves none open.
    if (port.isPortOpen()) port.closePort();
    if (name.empty() || name == MidiPorts::kOff) return false;
    const auto opened = [&] {
        const std::vector<std::string> names = namesOf(port);
        for (unsigned i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                port.openPort(i, ownName);
                return port.isPortOpen();
            }
        return false;
    };
    return jack ? retryWhileJackRuns(opened) : opened();
}

}  // namespace

MidiPorts::MidiPorts(bool jack) : jack_(jack) {
    const RtMidi::Api api = jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
    try {
        in_ = std::make_unique<RtMidiIn>(api, kClientName);
        in_->setErrorCallback(&quiet, nullptr);
        in_->ignoreTypes(false, true, false);  // sysex and active sensing pass, timing does not
        out_ = std::make_unique<RtMidiOut>(api, kClientName);
        out_->setErrorCallback(&quiet, nullptr);
    } catch (const RtMidiError&) {
        // An output that cannot be made drops the input too.
        in_.reset();
        out_.reset();
    }
}

MidiPorts::~MidiPorts() { close(); }

std::vector<std::string> MidiPorts::inputNames() { return in_ ? namesOf(*in_) : std::vector<std::string>{}; }
std::vector<std::string> MidiPorts::outputNames() { return out_ ? namesOf(*out_) : std::vector<std::string>{}; }

bool MidiPorts::openInput(const std::string& name, int channel, MidiQueue& into) {
    if (!in_) return false;
    // onInput reads into_ and channel_, so it is detached before they change.
    if (in_->isPortOpen()) in_->cancelCallback();
    into_ = &into;
    channel_ = channel;
    if (!openNamed(*in_, name, "in", jack_)) return false;
    in_->setCallback(&MidiPorts::onInput, this);
    return true;
}

bool MidiPorts::openOutput(const std::string& name) { return out_ && openNamed(*out_, name, "out", jack_); }

void MidiPorts::onInput(double, std::vector<unsigned char>* bytes, void* self) {
    auto& ports = *static_cast<MidiPorts*>(self);
    MidiMessage message;
    if (bytes == nullptr || !midiMessageFromBytes(bytes->data(), bytes->size(), 0, message)) return;
    const bool voice = message.status < 0xF0;
    // channel_ counts from 1, the status byte from 0: with channel_ 10, 0x99 passes and 0x90 does
    // not. Status bytes from 0xF0 up carry no channel and pass.
    if (voice && ports.channel_ > 0 && (message.status & 0x0F) != ports.channel_ - 1) return;
    ports.into_->push(message);
}

void MidiPorts::send(MidiQueue& from) {
    MidiMessage m;
    // Pops even with no output open, so old messages do not pile up and go out late.
    while (from.pop(m)) {
        if (!out_ || !out_->isPortOpen()) continue;
        const int length = midiMessageLength(m.status);
        if (length == 0) continue;
        const unsigned char bytes[3] = {m.status, m.data1, m.data2};
        out_->sendMessage(bytes, std::size_t(length));
    }
}

void MidiPorts::close() {
    if (in_ && in_->isPortOpen()) {
        in_->cancelCallback();
        in_->closePort();
    }
    if (out_ && out_->isPortOpen()) out_->closePort();
}

}  // namespace platform
