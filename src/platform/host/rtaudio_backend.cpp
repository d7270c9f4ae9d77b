// The computer's audio systems through RtAudio: float, non-interleaved output streams.
#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/host/audio_backend.h"
#include "platform/host/jack_probe.h"

namespace platform {

namespace {

// Sizes the pointer array onBuffer keeps on its stack; open refuses more channels, so the callback
// never writes past it.
constexpr int kMaxChannels = 64;
constexpr const char* kStreamName = "Kestomar";

// ALSA's library reports every card it cannot find on standard error; a computer without sound
// cards is no error worth that.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

std::string displayName(RtAudio::Api api) {
    switch (api) {
        case RtAudio::UNIX_JACK: return "JACK";
        case RtAudio::LINUX_PULSE: return "PulseAudio";
        case RtAudio::LINUX_ALSA: return "ALSA";
        default: return RtAudio::getApiDisplayName(api);
    }
}

// One audio system with at most one stream. The order is open, start, close; open closes an
// earlier stream first, so it can be called again to change device or format. RtAudio's exceptions
// end here, as a false result with a message or as an empty device list.
class RtAudioBackend : public AudioBackend {
public:
    explicit RtAudioBackend(RtAudio::Api api) : api_(api), audio_(api) { audio_.showWarnings(false); }
    ~RtAudioBackend() override { close(); }

    std::string name() const override { return displayName(api_); }

    std::vector<AudioDeviceInfo> devices() override {
        std::vector<AudioDeviceInfo> list;
        // A list without an output counts as a failed try. The last list is returned all the same,
        // so devices() may give inputs only, or nothing.
        const auto listed = [&] {
            list = listDevices();
            return anyOutput(list);
        };
        if (api_ == RtAudio::UNIX_JACK) retryWhileJackRuns(listed);
        else listed();
        return list;
    }

    bool open(int device, int channels, int sampleRate, int& bufferFrames, Callback callback,
              std::string& error) override {
        close();
        if (channels < 1 || channels > kMaxChannels) {
            error = "no channels to open";
            return false;
        }
        // Stored before the stream exists, since onBuffer calls it without a null check; a failed
        // open clears it again.
        callback_ = std::move(callback);
        RtAudio::StreamParameters out;
        // RtAudio's device id is the index listDevices counts by, which is why that list may not
        // skip a device.
        out.deviceId = unsigned(device);
        out.nChannels = unsigned(channels);
        out.firstChannel = 0;
        RtAudio::StreamOptions options;
        options.flags = RTAUDIO_NONINTERLEAVED;
        options.streamName = kStreamName;
        // In and out: RtAudio puts the buffer size it really got here. At least 1 is asked for,
        // since 0 would mean the smallest buffer the system allows.
        unsigned frames = unsigned(std::max(bufferFrames, 1));
        const auto opened = [&] {
            try {
                audio_.openStream(&out, nullptr, RTAUDIO_FLOAT32, unsigned(sampleRate), &frames,
                                  &RtAudioBackend::onBuffer, this, &options);
                return true;
            } catch (const RtAudioError& e) {
                error = e.getMessage();
                return false;
            }
        };
        if (!(api_ == RtAudio::UNIX_JACK ? retryWhileJackRuns(opened) : opened())) {
            callback_ = nullptr;
            return false;
        }
        // onBuffer reads this for each buffer, so it is set before start can run the stream.
        channels_ = channels;
        // The caller must size its buffers by this value, not by the one it asked for; a failed
        // open leaves it as it was.
        bufferFrames = int(frames);
        return true;
    }

    bool start(std::string& error) override {
        try {
            audio_.startStream();
        } catch (const RtAudioError& e) {
            error = e.getMessage();
            return false;
        }
        return true;
    }

    void close() override {
        try {
            // Abort, not stop: a stop waits for the system to drain the stream, which a JACK server
            // that has dropped the client never does. The callback renders silence by now.
            if (audio_.isStreamRunning()) audio_.abortStream();
            if (audio_.isStreamOpen()) audio_.closeStream();
        } catch (const RtAudioError&) {
            // A stream that cannot be stopped cleanly is closed by RtAudio's destructor.
        }
        // Cleared last, after the stream is down, because a running stream still calls it.
        callback_ = nullptr;
    }

private:
    std::vector<AudioDeviceInfo> listDevices() {
        std::vector<AudioDeviceInfo> list;
        try {
            const unsigned count = audio_.getDeviceCount();
            for (unsigned i = 0; i < count; ++i) {
                const RtAudio::DeviceInfo d = audio_.getDeviceInfo(i);
                AudioDeviceInfo info;
                if (d.probed) {
                    info.name = d.name;
                    info.outputs = int(d.outputChannels);
                    info.inputs = int(d.inputChannels);
                    info.defaultOutput = d.isDefaultOutput;
                    info.defaultInput = d.isDefaultInput;
                    for (unsigned rate : d.sampleRates) info.sampleRates.push_back(int(rate));
                    info.preferredRate = int(d.preferredSampleRate);
                }
                list.push_back(std::move(info));  // unprobed devices keep their index, unnamed
            }
        } catch (const RtAudioError&) {
            // An error midway drops the devices found so far, so a list is whole or empty.
            list.clear();
        }
        return list;
    }

    // Runs on RtAudio's thread with `self` the backend given to openStream. It allocates nothing:
    // the channel pointers live on the stack, and those past channels_ stay null.
    static int onBuffer(void* output, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
        auto& backend = *static_cast<RtAudioBackend*>(self);
        std::array<float*, kMaxChannels> channels{};
        auto* samples = static_cast<float*>(output);
        // Non-interleaved channels lie one after another in a single block: with 256 frames,
        // channel 0 starts at sample 0, channel 1 at 256 and channel 2 at 512.
        for (int c = 0; c < backend.channels_; ++c) channels[std::size_t(c)] = samples + std::size_t(c) * frames;
        backend.callback_(channels.data(), backend.channels_, int(frames));
        // Zero tells RtAudio to keep the stream running.
        return 0;
    }

    RtAudio::Api api_;
    RtAudio audio_;
    Callback callback_;
    int channels_ = 0;
};

}  // namespace

std::vector<std::unique_ptr<AudioBackend>> computerAudioBackends() {
    // This handler and the variable below hold for the whole process, so both are set before any
    // backend is made.
    snd_lib_error_set_handler(&quietAlsa);
    // A JACK client never starts a server of its own.
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<std::unique_ptr<AudioBackend>> list;
    // The order here is the order of the returned list. A system RtAudio was built without is left
    // out, since RtAudio would otherwise pick another one and the backend would carry the wrong
    // name.
    for (RtAudio::Api api : {RtAudio::UNIX_JACK, RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA})
        if (std::find(compiled.begin(), compiled.end(), api) != compiled.end())
            list.push_back(std::make_unique<RtAudioBackend>(api));
    return list;
}

}  // namespace platform
