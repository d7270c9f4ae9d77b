// The audio output's choices against audio systems of the test's own: which system and device it
// takes, what it does when a stream fails, the null device, and that closing ends the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/host/audio_device.h"
#include "platform/host/midi_queue.h"

namespace {

using platform::AudioBackend;
using platform::AudioDevice;
using platform::AudioDeviceInfo;

// A system with a fixed device list whose stream calls back from a thread of its own.
class FakeBackend : public AudioBackend {
public:
    // With `opens` false the system still lists its devices but refuses every stream, which
    // imitates a busy device.
    FakeBackend(std::string name, std::vector<AudioDeviceInfo> devices, bool opens = true)
        : name_(std::move(name)), devices_(std::move(devices)), opens_(opens) {}
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here even if nobody called close().
    ~FakeBackend() override { close(); }

    std::string name() const override { return name_; }
    std::vector<AudioDeviceInfo> devices() override { return devices_; }
    // Stores the request without calling back yet; that begins with start(). `frames` is left as
    // it came in, so the requested buffer size counts as granted. `error` is written just on
    // failure.
    bool open(int device, int channels, int rate, int& frames, Callback callback, std::string& error) override {
        if (!opens_) {
            error = "device busy";
            return false;
        }
        opened = device, openedRate = rate, channels_ = channels;
        callback_ = std::move(callback);
        frames_ = frames;
        return true;
    }
    bool start(std::string&) override {
        // Set before the thread exists. In the other order the thread could see false on its first
        // check and end without a single callback.
        running_ = true;
        thread_ = std::thread([this] {
            const auto size = static_cast<std::size_t>(frames_);
            std::vector<float> a(size), b(size);
            // There are two channel pointers, so a stream must not be opened with more than two
            // channels.
            float* channels[2] = {a.data(), b.data()};
            while (running_) {
                callback_(channels, channels_, frames_);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        return true;
    }
    void close() override {
        // The flag is cleared before the join, otherwise the loop would not end and the join would
        // wait forever. Once close() returns no callback is running. A second call does nothing,
        // because a joined thread is no longer joinable.
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

    // Stays -1 until an open succeeds.
    int opened = -1;
    int openedRate = 0;

private:
    std::string name_;
    std::vector<AudioDeviceInfo> devices_;
    bool opens_;
    Callback callback_;
    int channels_ = 2;
    int frames_ = 64;
    // Atomic because the closing thread writes it while the callback thread reads it.
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The last rate listed becomes the preferred one: {44100, 48000} prefers 48000, and an empty list
// gives 0.
AudioDeviceInfo output(std::string name, bool isDefault = false, std::vector<int> rates = {}) {
    AudioDeviceInfo d;
    d.name = std::move(name);
    d.outputs = 2;
    d.defaultOutput = isDefault;
    d.sampleRates = std::move(rates);
    d.preferredRate = d.sampleRates.empty() ? 0 : d.sampleRates.back();
    return d;
}

TEST(AudioDevice, TheStoredOutputElseTheDefaultElseTheFirst) {
    AudioDeviceInfo input;
    input.name = "mic";
    input.inputs = 2;
    // The microphone comes first on purpose: the result is an index into the whole list, inputs
    // included, so "hdmi" is 1 and not 0.
    const std::vector<AudioDeviceInfo> devices = {input, output("hdmi"), output("speakers", true)};
    struct Case {
        const char* name;
        int index;
        bool replaced;
    };
    // Asking for "Default Device" is not a replacement, but falling back from a missing name is.
    // "mic" exists yet has no outputs, so it counts as missing.
    for (const Case& c : {Case{"hdmi", 1, false}, Case{"Default Device", 2, false}, Case{"gone", 2, true},
                          Case{"mic", 2, true}}) {
        bool replaced = false;
        EXPECT_EQ(platform::chooseOutput(devices, c.name, replaced), c.index) << c.name;
        EXPECT_EQ(replaced, c.replaced) << c.name;
    }
    bool replaced = false;
    EXPECT_EQ(platform::chooseOutput({output("only")}, "gone", replaced), 0);
    EXPECT_EQ(platform::chooseOutput({input}, "Default Device", replaced), -1);
}

TEST(AudioDevice, ASystemWithoutOutputsOrWhoseStreamFailsPassesToTheNext) {
    std::vector<std::unique_ptr<AudioBackend>> backends;
    backends.push_back(std::make_unique<FakeBackend>("JACK", std::vector<AudioDeviceInfo>{}));
    backends.push_back(std::make_unique<FakeBackend>("PulseAudio", std::vector<AudioDeviceInfo>{output("pulse", true)}, false));
    auto alsa = std::make_unique<FakeBackend>("ALSA", std::vector<AudioDeviceInfo>{output("a"), output("b", true, {44100, 48000})});
    // Kept because ownership moves into the device with the list. It is read below while the
    // stream is still open.
    FakeBackend* third = alsa.get();
    backends.push_back(std::move(alsa));

    AudioDevice device;
    std::atomic<int> renders{0};
    AudioDevice::Opened opened;
    std::string error;
    ASSERT_TRUE(device.open(std::move(backends), {"missing", 96000, 128}, [&](float* const* ch, int n) {
        // Writing the last frame checks that the buffer really holds n frames.
        ch[0][n - 1] = 1.0f;
        ++renders;
    }, opened, error)) << error;
    EXPECT_EQ(opened.api, "ALSA");
    EXPECT_EQ(opened.output, "b");
    EXPECT_TRUE(opened.replaced);
    EXPECT_EQ(opened.sampleRate, 48000);  // the device does not take 96000
    EXPECT_EQ(third->opened, 1);
    while (renders < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The callback refers to `renders`, which is destroyed before `device`, so the stream has to
    // end here and not in the device's destructor.
    device.close();
    const int after = renders;
    // About five callback periods of the fake system; a thread still running would raise the count
    // in that time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(renders, after);
    EXPECT_FALSE(device.running());
}

TEST(AudioDevice, WithoutAnySystemTheOpenFailsAndTheNullDevicePlaysInRealTime) {
    AudioDevice device;
    AudioDevice::Opened opened;
    std::string error;
    EXPECT_FALSE(device.open({}, {}, [](float* const*, int) {}, opened, error));
    EXPECT_FALSE(error.empty());
    std::atomic<int> frames{0};
    const auto t0 = std::chrono::steady_clock::now();
    // 480 frames at 48000 Hz make a buffer of 10 ms.
    device.openNull(48000, 480, [&](float* const*, int n) { frames += n; }, opened);
    EXPECT_EQ(opened.api, "none");
    // Waits for three buffers but gives up after about a second, so a stalled device fails the
    // check below and does not hang the test.
    for (int i = 0; i < 200 && frames < 480 * 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    device.close();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Buffers of 10 ms at the pace of the clock, not a burst.
    EXPECT_GE(frames.load(), 480 * 3);
    // After 35 ms, for example, int(3.5) + 2 allows 5 buffers, or 2400 frames. The extra two cover
    // a buffer delivered at the start and the rounding down.
    EXPECT_LE(frames.load(), 480 * (int(elapsed / 0.01) + 2));
}

TEST(MidiQueue, KeepsOrderAndDropsWhenFull) {
    auto queue = std::make_unique<platform::MidiQueue>();
    for (std::size_t i = 0; i < platform::MidiQueue::kCapacity; ++i)
        ASSERT_TRUE(queue->push({0, 0x90, std::uint8_t(i & 0x7F), 100}));
    // A push into a full queue is refused and counted. The pops below still begin with 0 and 1, so
    // the oldest messages were not overwritten.
    EXPECT_FALSE(queue->push({0, 0x80, 1, 0}));
    EXPECT_EQ(queue->dropped(), 1u);
    platform::MidiMessage m;
    ASSERT_TRUE(queue->pop(m));
    EXPECT_EQ(m.data1, 0);
    ASSERT_TRUE(queue->pop(m));
    EXPECT_EQ(m.data1, 1);
    queue->clear();
    EXPECT_FALSE(queue->pop(m));
}

}  // namespace
