// The standalone program's audio output: one stream on the first of the computer's audio
// systems that opens it, or, without any, a thread that renders in real time into nothing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/audio_backend.h"

namespace platform {

class AudioDevice {
public:
    // Fills two channels of `frames` frames; runs on the device's thread.
    using Render = std::function<void(float* const* channels, int frames)>;

    // The name settings keep for "whatever the system's default output is".
    static constexpr const char* kDefaultName = "Default Device";

    struct Request {
        std::string output = kDefaultName;
        int sampleRate = 44100;
        int bufferFrames = 512;
    };
    struct Opened {
        std::string api;       // "JACK", "PulseAudio", "ALSA"; "none" for the null device
        std::string output;    // the device's name
        bool replaced = false; // the requested output was missing: the default took its place
        int sampleRate = 0;
        int bufferFrames = 0;
    };

    AudioDevice() = default;
    ~AudioDevice() { close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Tries `backends` in order: on each the requested output (or its default output when the
    // name is missing there) is opened and started; a backend without outputs, or whose stream
    // fails, passes to the next. False with the last reason when none played.
    bool open(std::vector<std::unique_ptr<AudioBackend>> backends, const Request& request, Render render,
              Opened& opened, std::string& error);
    // Renders `bufferFrames` frames every buffer's time into nothing, on a thread of its own.
    void openNull(int sampleRate, int bufferFrames, Render render, Opened& opened);

    // Lets a running callback end, then stops and closes the stream (or the null thread). No
    // render runs afterwards.
    void close();
    bool running() const { return backend_ != nullptr || nullThread_.joinable(); }
    // The output devices of the backend in use (or of the first backend that lists any).
    std::vector<AudioDeviceInfo> outputs();

private:
    void callback(float* const* channels, int channelCount, int frames);

    Render render_;
    std::vector<std::unique_ptr<AudioBackend>> backends_;
    AudioBackend* backend_ = nullptr;
    std::thread nullThread_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> inCallback_{false};
};

// The output that `name` names among `devices`, else the default output (then `replaced`), else
// the first device with outputs; -1 when none has outputs.
int chooseOutput(const std::vector<AudioDeviceInfo>& devices, const std::string& name, bool& replaced);

}  // namespace platform
