// One audio system of the computer (JACK, PulseAudio or ALSA) as the standalone program meets
// it: the devices it lists and one output stream at a time. The real ones come from RtAudio
// (rtaudio_backend.cpp); tests put in their own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct AudioDeviceInfo {
    std::string name;
    int outputs = 0;  // channels
    int inputs = 0;
    bool defaultOutput = false;
    bool defaultInput = false;
    std::vector<int> sampleRates;  // the rates it takes; empty when it did not say
    int preferredRate = 0;         // 0: none
};

class AudioBackend {
public:
    // Called on the device's own thread for every buffer: `channelCount` channels of `frames`
    // frames each, to be filled. It must not allocate, lock or wait.
    using Callback = std::function<void(float* const* channels, int channelCount, int frames)>;

    virtual ~AudioBackend() = default;
    // "JACK", "PulseAudio", "ALSA".
    virtual std::string name() const = 0;
    // Asks the system again every time.
    virtual std::vector<AudioDeviceInfo> devices() = 0;
    // Opens a stream of `channels` output channels on device `device` (an index of devices())
    // at `sampleRate`, asking for buffers of `bufferFrames`, which becomes what the system gave.
    // Nothing runs until start(). False with the reason.
    virtual bool open(int device, int channels, int sampleRate, int& bufferFrames, Callback callback,
                      std::string& error) = 0;
    virtual bool start(std::string& error) = 0;
    // Stops and closes the stream; no callback runs afterwards.
    virtual void close() = 0;
};

// Whether any of `devices` has an output channel.
bool anyOutput(const std::vector<AudioDeviceInfo>& devices);

// The systems RtAudio was built with, in the order the program tries them: JACK (it lists
// devices only while a server runs, and never starts one), then PulseAudio, then ALSA.
std::vector<std::unique_ptr<AudioBackend>> computerAudioBackends();

}  // namespace platform
