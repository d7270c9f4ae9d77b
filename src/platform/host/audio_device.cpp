/*
 * Plays one render function through the first audio system that opens and starts a stream, or on a
 * thread that keeps time and discards the sound. Both paths run callback() on their own thread; it
 * shares the render and two flags with the controlling side, one asking for silence, the other
 * telling that a buffer is being filled. Both openings begin with close(), which raises the ending
 * flag, and lower it again before their source starts.
 */
#include "platform/host/audio_device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

// How long close() lets a running callback finish before it closes the stream regardless.
constexpr int kEndWaitMs = 500;
constexpr int kOutputChannels = 2;

// A device that lists no rates is asked for the wanted one. An unlisted rate gives way to the
// preferred one or, without that, to the last listed: 44100 wanted from {48000, 96000} with
// preferredRate 0 gives 96000.
int rateFor(const AudioDeviceInfo& device, int wanted) {
    if (device.sampleRates.empty() ||
        std::find(device.sampleRates.begin(), device.sampleRates.end(), wanted) != device.sampleRates.end())
        return wanted;
    return device.preferredRate > 0 ? device.preferredRate : device.sampleRates.back();
}

}  // namespace

bool anyOutput(const std::vector<AudioDeviceInfo>& devices) {
    return std::any_of(devices.begin(), devices.end(), [](const AudioDeviceInfo& d) { return d.outputs > 0; });
}

// An exact name wins wherever it stands, so the default is only remembered until the loop ends.
// With HDMI, Speakers (default) and the name "USB" the result is 1 and `replaced` is true;
// kDefaultName also gives 1, with `replaced` false.
int chooseOutput(const std::vector<AudioDeviceInfo>& devices, const std::string& name, bool& replaced) {
    replaced = false;
    int fallback = -1;
    int first = -1;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const AudioDeviceInfo& d = devices[i];
        if (d.outputs < 1) continue;
        if (name != AudioDevice::kDefaultName && d.name == name) return int(i);
        if (d.defaultOutput && fallback < 0) fallback = int(i);
        if (first < 0) first = int(i);
    }
    const int chosen = fallback >= 0 ? fallback : first;
    replaced = chosen >= 0 && name != AudioDevice::kDefaultName;
    return chosen;
}

bool AudioDevice::open(std::vector<std::unique_ptr<AudioBackend>> backends, const Request& request, Render render,
                       Opened& opened, std::string& error) {
    // Must precede the assignment to backends_, which destroys the old backends while backend_ may
    // still point at one.
    close();
    render_ = std::move(render);
    backends_ = std::move(backends);
    error = "no audio system lists an output device";
    for (auto& backend : backends_) {
        const std::vector<AudioDeviceInfo> devices = backend->devices();
        bool replaced = false;
        const int index = chooseOutput(devices, request.output, replaced);
        if (index < 0) continue;
        const AudioDeviceInfo& device = devices[std::size_t(index)];
        int frames = std::max(request.bufferFrames, 16);
        const int rate = rateFor(device, request.sampleRate);
        std::string why;
        ending_.store(false);
        const auto call = [this](float* const* channels, int count, int n) { callback(channels, count, n); };
        if (!backend->open(index, std::min(device.outputs, kOutputChannels), rate, frames, call, why) ||
            !backend->start(why)) {
            backend->close();
            error = backend->name() + ": " + why;
            continue;
        }
        backend_ = backend.get();
        opened = Opened{backend->name(), device.name, replaced, rate, frames};
        return true;
    }
    render_ = nullptr;
    return false;
}

void AudioDevice::openNull(int sampleRate, int bufferFrames, Render render, Opened& opened) {
    close();
    render_ = std::move(render);
    sampleRate = std::max(sampleRate, 8000);
    bufferFrames = std::clamp(bufferFrames, 16, 8192);
    opened = Opened{"none", "none", false, sampleRate, bufferFrames};
    ending_.store(false);
    nullThread_ = std::thread([this, sampleRate, bufferFrames] {
        const auto size = static_cast<std::size_t>(bufferFrames);
        std::vector<float> left(size), right(size);
        float* const channels[2] = {left.data(), right.data()};
        // 512 frames at 44100 Hz take about 11.6 ms. Each wake-up time is counted from the
        // previous one, not from the end of the render, so rendering adds no drift, and after a
        // late buffer the next follow without sleep until the schedule is met.
        const auto period = std::chrono::nanoseconds(std::int64_t(1e9 * bufferFrames / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (!ending_.load(std::memory_order_acquire)) {
            callback(channels, 2, bufferFrames);
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
}

void AudioDevice::callback(float* const* channels, int channelCount, int frames) {
    inCallback_.store(true, std::memory_order_release);
    if (!ending_.load(std::memory_order_acquire) && render_) {
        // A mono device gets the right channel written over the left.
        float* const pair[2] = {channels[0], channelCount > 1 ? channels[1] : channels[0]};
        render_(pair, frames);
        for (int c = 2; c < channelCount; ++c) std::memset(channels[c], 0, sizeof(float) * std::size_t(frames));
    } else {
        for (int c = 0; c < channelCount; ++c) std::memset(channels[c], 0, sizeof(float) * std::size_t(frames));
    }
    inCallback_.store(false, std::memory_order_release);
}

// Must not be called from the render: the null thread would join itself, and a stream would wait
// the full limit for its own callback.
void AudioDevice::close() {
    ending_.store(true, std::memory_order_release);
    if (nullThread_.joinable()) nullThread_.join();
    if (backend_ != nullptr) {
        // The callback sees the flag on its next buffer; one already running finishes first.
        for (int waited = 0; inCallback_.load(std::memory_order_acquire) && waited < kEndWaitMs; waited += 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        backend_->close();
        backend_ = nullptr;
    }
    // Dropped last, since callback() uses the render without a lock.
    render_ = nullptr;
}

std::vector<AudioDeviceInfo> AudioDevice::outputs() {
    if (backend_ != nullptr) return backend_->devices();
    // The backends are kept after a failed open() and under the null device, so outputs can still
    // be listed then.
    for (auto& backend : backends_) {
        std::vector<AudioDeviceInfo> list = backend->devices();
        if (anyOutput(list)) return list;
    }
    return {};
}

}  // namespace platform
