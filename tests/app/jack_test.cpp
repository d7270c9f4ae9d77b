// The standalone program on the computer's devices: a JACK server of the test's own (the dummy
// driver) carries its audio and MIDI, the ALSA sequencer its MIDI where the computer has one, and
// with no audio device at all it says so once and still runs. The program runs under the tests'
// Xvfb with folders of its own; clicks and keys come from xdotool, and what its window shows is
// read back from the X server.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <type_traits>

#include "app/app_host.h"
#include "app/options.h"
#include "app/preferences.h"
#include "catalog/audio_file_reader.h"
#include "model/role.h"
#include "platform/gfx/process_dialogs.h"
#include "platform/host/midi_ports.h"
#include "platform/host/midi_queue.h"
#include "platform/plugin/midi_message.h"
#include "support/build_tree.h"
#include "support/child_process.h"
#include "support/control_harness.h"
#include "support/demo_library_fixture.h"
#include "support/draw_list.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/jack_server.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb_display.h"
#include "ui/palette.h"

// Xlib last: its macros (None, Status, Bool) must not meet the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every wait has a deadline; a sanitized program is several times slower (about a minute to its
// first loop).
#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlow = 4.0;
#else
constexpr double kSlow = 1.0;
#endif
constexpr double kWindowSeconds = 60.0 * kSlow;   // start to the main window
constexpr double kLoopSeconds = 120.0 * kSlow;    // main window to the first loop drawn
constexpr double kReactSeconds = 30.0 * kSlow;    // a click, key or note until the window shows it
constexpr double kQuitSeconds = 60.0 * kSlow;     // Ctrl+Q to the program's end
constexpr double kToolSeconds = 60.0 * kSlow;     // xdotool, jack_rec
constexpr double kResendSeconds = 3.0 * kSlow;    // a MIDI message not there by then is sent again
constexpr int kJackRecTries = 5;
constexpr int kJackClientTries = 5;
constexpr auto kPoll = std::chrono::milliseconds(50);
constexpr auto kSettle = std::chrono::milliseconds(200);
constexpr double kExchangeSeconds = 120.0 * kSlow;  // to an exchange no late cycle disturbed
constexpr int kRecordSeconds = 3;
constexpr float kAudible = 0.05f;  // a peak no rounding or dither reaches

// Where the window shows what the tests look at, in editor pixels (the window is at the editor's
// size): the play button in the header, the Tap button of the loop view's control row, and, in
// the tap panel centred over the editor, each pad's fill and the first step of the strip under it.
constexpr int kPlayX = 992;
constexpr int kPlayY = 36;
constexpr int kPlayLookY = 20;  // inside the disc, above its triangle or square
constexpr int kTapButtonX = 496;
constexpr int kTapButtonY = 101;
constexpr int kPadPitch = 280;
constexpr int kPadFillX = 240;
constexpr int kPadFillY = 320;
constexpr int kFirstStepX = 235;
constexpr int kFirstStepY = 345;
constexpr std::uint8_t kKickNote = 36;  // "MIDI C1", the kick pad's note

std::uint32_t rgbOf(platform::Color c) { return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b; }

std::string hex(std::optional<std::uint32_t> pixel) {
    if (!pixel) return "(unreadable)";
    char text[16];
    std::snprintf(text, sizeof text, "%06x", *pixel);
    return text;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// JACK drops what a client late in its cycle sends, as a loaded machine makes it now and then: what
// has not arrived after a while is sent again, until it arrives or the deadline passes.
bool resendUntil(const std::function<void()>& send, const std::function<bool()>& arrived) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReactSeconds);
    while (std::chrono::steady_clock::now() < until) {
        send();
        if (waitFor(arrived, kResendSeconds)) return true;
    }
    return false;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return "[" + text + "]";
}

// ------------------------------------------------------------------------------------------------
// The X server as a person sees it

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The program's windows as the X server shows them: their pixels, and the top-level windows it
// maps (each of the program's windows has a connection of its own, so a later window may have an
// earlier one's id: they are told apart by their map events, not by id).
class XScreen {
public:
    XScreen() : display_(XOpenDisplay(nullptr)) {
        XSetErrorHandler(&ignoreXError);
        if (display_ == nullptr) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~XScreen() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    // 0xRRGGBB; nothing when the window cannot be read (not shown yet, or gone).
    std::optional<std::uint32_t> pixel(unsigned long window, int x, int y) {
        if (display_ == nullptr) return std::nullopt;
        XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return std::nullopt;
        const unsigned long value = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return std::uint32_t(value & 0xFFFFFFu);
    }

    // The windows titled `title` mapped since the last call for that title, in order.
    std::vector<unsigned long> mappedSince(const std::string& title) {
        readMaps();
        std::vector<unsigned long> mapped;
        std::size_t& from = seen_[title];
        for (; from < maps_.size(); ++from)
            if (maps_[from].first == title) mapped.push_back(maps_[from].second);
        return mapped;
    }
    // Where the first map of `title` came among all maps so far; -1 when it has not come.
    int firstMapOf(const std::string& title) {
        readMaps();
        for (std::size_t i = 0; i < maps_.size(); ++i)
            if (maps_[i].first == title) return int(i);
        return -1;
    }

    // The window's rectangle on the screen; nothing when it cannot be read.
    struct Frame {
        int x, y, width, height;
    };
    std::optional<Frame> frame(unsigned long window) {
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        if (display_ == nullptr || !XGetWindowAttributes(display_, window, &a) ||
            !XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
            return std::nullopt;
        return Frame{x, y, a.width, a.height};
    }

private:
    void readMaps() {
        if (display_ == nullptr) return;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != MapNotify) continue;
            char* name = nullptr;
            if (XFetchName(display_, event.xmap.window, &name) != 0 && name != nullptr) {
                maps_.emplace_back(name, event.xmap.window);
                XFree(name);
            }
        }
    }

    Display* display_;
    std::vector<std::pair<std::string, unsigned long>> maps_;  // title and window, in the order mapped
    std::map<std::string, std::size_t> seen_;
};

kmtest::ToolRun xdotool(const std::vector<std::string>& args) { return kmtest::runTool("xdotool", args, kToolSeconds); }

// ------------------------------------------------------------------------------------------------
// MIDI clients of the test's own, on JACK and on the ALSA sequencer: one port that sends to the
// program and one that receives from it.

class MidiPeer {
public:
    virtual ~MidiPeer() = default;
    virtual bool jack() const = 0;
    // The MIDI system lists our ports as "<client>:send" and "<client>:receive" (ALSA adds the
    // port's address).
    virtual std::string client() const = 0;
    virtual void send(const Bytes& message) = 0;
    // What came since the last call.
    virtual std::vector<Bytes> received() = 0;
    // Both ports are connected to someone.
    virtual bool connected() = 0;
    // The times the peer was too late for a cycle, or JACK said a client was (an xrun): what passed
    // then may be lost. The sequencer delivers each message whatever the peer's pace: never.
    virtual unsigned disturbances() { return 0; }
    // Returns once what was on its way has come: a few cycles of the peer's, or a moment.
    virtual void settle() { std::this_thread::sleep_for(kSettle); }
    // Empty when the client is open, else why it is not.
    const std::string& why() const { return why_; }

protected:
    std::string why_;
};

std::string uniqueClientName() { return "kmtest-" + std::to_string(::getpid()); }

// JACK's client: its process callback takes no lock and allocates nothing. What the test sends and
// what comes in pass through JACK's lock-free rings (one writer, one reader), a message as its
// length byte and its bytes; a cycle JACK left the client out of, and every xrun JACK reports,
// count as a disturbance.
class JackMidiPeer : public MidiPeer {
public:
    ~JackMidiPeer() override {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
        for (jack_ringbuffer_t* ring : {outgoing_, incoming_})
            if (ring != nullptr) jack_ringbuffer_free(ring);
    }

    JackMidiPeer() {
        outgoing_ = jack_ringbuffer_create(kRingBytes);
        incoming_ = jack_ringbuffer_create(kRingBytes);
        jack_status_t status{};
        // A loaded server now and then refuses a new client.
        for (int attempt = 0; attempt < kJackClientTries && client_ == nullptr; ++attempt)
            client_ = jack_client_open(uniqueClientName().c_str(), JackNoStartServer, &status);
        if (client_ == nullptr) {
            why_ = "cannot open a JACK client (status " + std::to_string(int(status)) + ")";
            return;
        }
        name_ = jack_get_client_name(client_);
        send_ = jack_port_register(client_, "send", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        receive_ = jack_port_register(client_, "receive", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (outgoing_ == nullptr || incoming_ == nullptr || send_ == nullptr || receive_ == nullptr ||
            jack_set_process_callback(client_, &JackMidiPeer::process, this) != 0 ||
            jack_set_xrun_callback(client_, &JackMidiPeer::xrun, this) != 0 || jack_activate(client_) != 0)
            why_ = "cannot set up the JACK MIDI client";
    }

    bool jack() const override { return true; }
    std::string client() const override { return name_; }
    void send(const Bytes& message) override {
        std::vector<char> framed = {char(message.size())};
        framed.insert(framed.end(), message.begin(), message.end());
        // The test sends a few short messages at a time: a full ring is the test's own fault.
        ASSERT_LE(message.size(), kLongest);
        ASSERT_GE(jack_ringbuffer_write_space(outgoing_), framed.size()) << "the peer's ring is full";
        jack_ringbuffer_write(outgoing_, framed.data(), framed.size());
    }
    std::vector<Bytes> received() override {
        std::vector<Bytes> messages;
        unsigned char bytes[kLongest];
        unsigned char size = 0;
        while (take(incoming_, bytes, size)) messages.emplace_back(bytes, bytes + size);
        return messages;
    }
    bool connected() override { return jack_port_connected(send_) > 0 && jack_port_connected(receive_) > 0; }
    unsigned disturbances() override { return disturbances_.load(); }
    // The next cycle in which the peer moves a message it stays in for three cycles more, as it did
    // when it waited for a lock the test's thread held.
    void lateOnce() { late_.store(true); }
    void settle() override {
        const std::uint64_t from = cycles_.load();
        waitFor([&] { return cycles_.load() >= from + kSettleCycles; }, kReactSeconds);
    }

private:
    static constexpr std::size_t kRingBytes = 1 << 16;
    static constexpr std::uint64_t kSettleCycles = 4;  // JACK delivers a message within a cycle or two

    static constexpr std::size_t kLongest = 255;  // a message's length is one byte

    // One whole message from `ring` into `bytes` (room for kLongest), `size` long; false when none
    // is there whole yet.
    static bool take(jack_ringbuffer_t* ring, unsigned char* bytes, unsigned char& size) {
        if (jack_ringbuffer_peek(ring, reinterpret_cast<char*>(&size), 1) != 1 ||
            jack_ringbuffer_read_space(ring) < std::size_t(1) + size)
            return false;
        jack_ringbuffer_read_advance(ring, 1);
        jack_ringbuffer_read(ring, reinterpret_cast<char*>(bytes), size);
        return true;
    }

    static int process(jack_nframes_t frames, void* self) {
        auto& peer = *static_cast<JackMidiPeer*>(self);
        // The cycle after the last one the peer ran starts `frames` later; a later start means JACK
        // left the peer out of a cycle, and what passed in it is gone.
        const jack_nframes_t start = jack_last_frame_time(peer.client_);
        if (peer.cycles_.load() > 0 && start != peer.lastStart_ + frames) peer.disturbances_.fetch_add(1);
        peer.lastStart_ = start;
        void* out = jack_port_get_buffer(peer.send_, frames);
        jack_midi_clear_buffer(out);
        unsigned char bytes[kLongest];
        unsigned char size = 0;
        bool moved = false;
        for (; take(peer.outgoing_, bytes, size); moved = true)
            if (jack_midi_event_write(out, 0, bytes, size) != 0) peer.disturbances_.fetch_add(1);
        void* in = jack_port_get_buffer(peer.receive_, frames);
        const jack_nframes_t count = jack_midi_get_event_count(in);
        for (jack_nframes_t i = 0; i < count; ++i) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, in, i) != 0 || event.size > kLongest) continue;
            if (jack_ringbuffer_write_space(peer.incoming_) < 1 + event.size) {
                peer.disturbances_.fetch_add(1);
                continue;
            }
            const char length = char(event.size);
            jack_ringbuffer_write(peer.incoming_, &length, 1);
            jack_ringbuffer_write(peer.incoming_, reinterpret_cast<const char*>(event.buffer), event.size);
        }
        if ((count > 0 || moved) && peer.late_.exchange(false))
            std::this_thread::sleep_for(std::chrono::duration<double>(3.0 * frames / jack_get_sample_rate(peer.client_)));
        peer.cycles_.fetch_add(1);
        return 0;
    }

    static int xrun(void* self) {
        static_cast<JackMidiPeer*>(self)->disturbances_.fetch_add(1);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* send_ = nullptr;
    jack_port_t* receive_ = nullptr;
    jack_ringbuffer_t* outgoing_ = nullptr;  // the test writes, the process callback reads
    jack_ringbuffer_t* incoming_ = nullptr;  // the process callback writes, the test reads
    std::string name_;
    jack_nframes_t lastStart_ = 0;  // the process callback's own
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<unsigned> disturbances_{0};
    std::atomic<bool> late_{false};
};

class AlsaMidiPeer : public MidiPeer {
public:
    ~AlsaMidiPeer() override {
        stop_.store(true);
        if (reader_.joinable()) reader_.join();
        if (encoder_ != nullptr) snd_midi_event_free(encoder_);
        if (decoder_ != nullptr) snd_midi_event_free(decoder_);
        if (seq_ != nullptr) snd_seq_close(seq_);
    }

    AlsaMidiPeer() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            why_ = "cannot open the ALSA sequencer";
            return;
        }
        name_ = uniqueClientName();
        snd_seq_set_client_name(seq_, name_.c_str());
        client_ = snd_seq_client_id(seq_);
        const unsigned type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
        send_ = snd_seq_create_simple_port(seq_, "send", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, type);
        receive_ = snd_seq_create_simple_port(seq_, "receive", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, type);
        if (client_ < 0 || send_ < 0 || receive_ < 0 || snd_midi_event_new(256, &encoder_) < 0 ||
            snd_midi_event_new(256, &decoder_) < 0) {
            why_ = "cannot set up the ALSA sequencer client";
            return;
        }
        snd_midi_event_no_status(decoder_, 1);  // every message whole, with its status byte
        reader_ = std::thread([this] { read(); });
    }

    bool jack() const override { return false; }
    std::string client() const override { return name_; }
    void send(const Bytes& message) override {
        const std::lock_guard<std::mutex> guard(lock_);
        snd_seq_event_t event;
        snd_seq_ev_clear(&event);
        snd_midi_event_reset_encode(encoder_);
        if (snd_midi_event_encode(encoder_, message.data(), long(message.size()), &event) <= 0 ||
            event.type == SND_SEQ_EVENT_NONE)
            return;
        snd_seq_ev_set_source(&event, send_);
        snd_seq_ev_set_subs(&event);
        snd_seq_ev_set_direct(&event);
        snd_seq_event_output_direct(seq_, &event);
    }
    std::vector<Bytes> received() override {
        const std::lock_guard<std::mutex> guard(lock_);
        std::vector<Bytes> messages;
        messages.swap(incoming_);
        return messages;
    }
    bool connected() override {
        const std::lock_guard<std::mutex> guard(lock_);
        return subscribed(send_, SND_SEQ_QUERY_SUBS_READ) && subscribed(receive_, SND_SEQ_QUERY_SUBS_WRITE);
    }

private:
    bool subscribed(int port, snd_seq_query_subs_type_t type) {
        snd_seq_query_subscribe_t* query = nullptr;
        snd_seq_query_subscribe_alloca(&query);
        snd_seq_addr_t root{};
        root.client = static_cast<unsigned char>(client_);
        root.port = static_cast<unsigned char>(port);
        snd_seq_query_subscribe_set_root(query, &root);
        snd_seq_query_subscribe_set_type(query, type);
        snd_seq_query_subscribe_set_index(query, 0);
        return snd_seq_query_port_subscribers(seq_, query) >= 0;
    }

    void read() {
        while (!stop_.load()) {
            bool got = false;
            {
                const std::lock_guard<std::mutex> guard(lock_);
                snd_seq_event_t* event = nullptr;
                if (snd_seq_event_input(seq_, &event) >= 0 && event != nullptr) {
                    got = true;
                    unsigned char bytes[256];
                    const long size = snd_midi_event_decode(decoder_, bytes, sizeof bytes, event);
                    if (size > 0) incoming_.emplace_back(bytes, bytes + size);
                }
            }
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    snd_seq_t* seq_ = nullptr;
    snd_midi_event_t* encoder_ = nullptr;
    snd_midi_event_t* decoder_ = nullptr;
    int client_ = -1;
    int send_ = -1;
    int receive_ = -1;
    std::string name_;
    std::mutex lock_;
    std::vector<Bytes> incoming_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
};

// The name under which `names` lists the port that begins with `prefix`; empty when none does.
std::string portListed(const std::vector<std::string>& names, const std::string& prefix) {
    for (const std::string& n : names)
        if (n.rfind(prefix, 0) == 0) return n;
    return "";
}

// Our MIDI ports as the program's device code lists them.
struct PeerPortNames {
    std::string send;     // the program's input
    std::string receive;  // the program's output
};
PeerPortNames peerPortNames(MidiPeer& peer) {
    platform::MidiPorts ports(peer.jack());
    return {portListed(ports.inputNames(), peer.client() + ":send"),
            portListed(ports.outputNames(), peer.client() + ":receive")};
}

// One exchange through `peer`: what `arrivals` collects after `send`, once `wanted` messages have
// come (or the wait ran out) and the cycles after them have passed, so that none is there twice
// unseen. An exchange during which the peer was late for a cycle or JACK reported an xrun proves
// nothing either way: what came of it is let in and set aside, and the exchange is sent again, as
// long as the deadline allows. Any other loss is the program's.
struct Exchange {
    std::vector<Bytes> got;
    int disturbed = 0;  // exchanges sent again
};
Exchange exchange(MidiPeer& peer, const std::function<void()>& send,
                  const std::function<std::vector<Bytes>()>& arrivals, std::size_t wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kExchangeSeconds);
    Exchange result;
    for (;;) {
        peer.settle();
        arrivals();
        const unsigned before = peer.disturbances();
        send();
        result.got.clear();
        const auto collect = [&] {
            for (Bytes& m : arrivals()) result.got.push_back(std::move(m));
            return result.got.size() >= wanted || peer.disturbances() != before;
        };
        waitFor(collect, kReactSeconds);
        peer.settle();
        collect();
        if (peer.disturbances() == before || std::chrono::steady_clock::now() >= until) return result;
        ++result.disturbed;
    }
}

// The program's device code against a test client: short messages in (the timing clock ignored,
// active sensing passed, voice messages of other channels left out), and what the audio thread
// queued out, whole and in order, each once. `beforeEach` runs before each way's exchange.
void midiPortsCarryMessagesBothWays(MidiPeer& peer, const std::function<void()>& beforeEach = [] {}) {
    platform::MidiPorts ports(peer.jack());
    ASSERT_TRUE(ports.available());
    const std::string input = portListed(ports.inputNames(), peer.client() + ":send");
    const std::string output = portListed(ports.outputNames(), peer.client() + ":receive");
    ASSERT_FALSE(input.empty()) << joined(ports.inputNames());
    ASSERT_FALSE(output.empty()) << joined(ports.outputNames());
    platform::MidiQueue in;
    platform::MidiQueue out;
    ASSERT_TRUE(ports.openInput(input, 10, in));
    ASSERT_TRUE(ports.openOutput(output));
    ASSERT_TRUE(waitFor([&] { return peer.connected(); }, kReactSeconds)) << "our ports were never connected";

    beforeEach();
    const Exchange toProgram = exchange(
        peer,
        [&] {
            for (const Bytes& m : {Bytes{0xF8}, Bytes{0xFE}, Bytes{0x90, 36, 100}, Bytes{0x99, 36, 100},
                                   Bytes{0xB0, 7, 1}, Bytes{0xB9, 7, 64}})
                peer.send(m);
        },
        [&] {
            std::vector<Bytes> got;
            platform::MidiMessage m;
            while (in.pop(m)) {
                Bytes bytes{m.status, m.data1, m.data2};
                bytes.resize(std::size_t(platform::midiMessageLength(m.status)));
                got.push_back(bytes);
            }
            return got;
        },
        3);
    EXPECT_EQ(toProgram.got, (std::vector<Bytes>{{0xFE}, {0x99, 36, 100}, {0xB9, 7, 64}}))
        << "after " << toProgram.disturbed << " disturbed exchanges";

    beforeEach();
    const Exchange fromProgram = exchange(
        peer,
        [&] {
            for (const platform::MidiMessage& m : {platform::MidiMessage{0, 0x92, 60, 90},
                                                   platform::MidiMessage{0, 0xC2, 5, 0},
                                                   platform::MidiMessage{0, 0x82, 60, 0}})
                out.push(m);
            ports.send(out);
        },
        [&] { return peer.received(); }, 3);
    EXPECT_EQ(fromProgram.got, (std::vector<Bytes>{{0x92, 60, 90}, {0xC2, 5}, {0x82, 60, 0}}))
        << "after " << fromProgram.disturbed << " disturbed exchanges";
    std::printf("FIGURES MIDI exchanges sent again after a disturbed one: %d to the program, %d from it\n",
                toProgram.disturbed, fromProgram.disturbed);
    ports.close();
}

// ------------------------------------------------------------------------------------------------
// The program, started as a user starts it, with folders, a lock and a demo library of its own

class ProgramOnDevices : public ::testing::Test {
protected:
    void SetUp() override {
        // scripts/deps --tests installs both: their absence is a failure, not a machine without devices.
        ASSERT_FALSE(kmtest::xvfbDisplay(&why_).empty()) << why_;
        ASSERT_FALSE(platform::findOnPath("xdotool").empty()) << "xdotool is not installed (scripts/deps --tests)";
        std::filesystem::create_directories(folders_.systemLibrary().parent_path());
        std::filesystem::create_directory_symlink(kmtest::demoLibrary(3), folders_.systemLibrary());
        std::filesystem::create_directories(runtime_.path());
        std::filesystem::permissions(runtime_.path(), std::filesystem::perms::owner_all);
        // The onboarding tour would cover the controls the tests click.
        folders_.writePrefs("{\"tips_seen\": true}");
        kmtest::startWithDemoLibraryMeasures(3, measuresFile());
        screen_ = std::make_unique<XScreen>();
    }

    void TearDown() override {
        if (program_.started() && !program_.waitExit(0.0)) program_.stop(SIGKILL, kQuitSeconds);
        kmtest::keepDemoLibraryMeasures(3, measuresFile());
    }

    std::filesystem::path measuresFile() const { return folders_.prefsFile().parent_path() / "sound-measures.bin"; }
    std::filesystem::path settingsFile() const { return folders_.root() / "config" / "Kestomar" / "settings.ini"; }

    void storeMidiPorts(const std::string& input, const std::string& output) {
        std::filesystem::create_directories(settingsFile().parent_path());
        kmtest::writeFile(settingsFile(), "[midi]\nindev=" + input + "\noutdev=" + output + "\n");
    }

    ::testing::AssertionResult startProgram() {
        std::string why;
        if (!program_.start(KM_STANDALONE_PROGRAM, {}, runtime_ / "program.log", why))
            return ::testing::AssertionFailure() << why;
        return ::testing::AssertionSuccess();
    }

    std::string programOutput() const { return "\nthe program's output:\n" + program_.output(); }

    // The main window, once the program has published it in its lock file; 0 with `why_` set when it
    // did not come. Each "Error" box on the way is answered with Return and counted in `boxes_`
    // when `answerBoxes`; otherwise one fails the wait.
    unsigned long waitForMainWindow(bool answerBoxes) {
        const std::filesystem::path lock = runtime_.path() / "Kestomar.lock";
        unsigned long window = 0;
        const bool shown = waitFor(
            [&] {
                if (const std::optional<int> code = program_.waitExit(0.0)) {
                    why_ = "the program ended with " + std::to_string(*code) + " before its window opened";
                    return true;
                }
                if (errorBoxes(answerBoxes) && !answerBoxes) {
                    why_ = "the program shows an \"Error\" box instead of playing";
                    return true;
                }
                window = std::strtoul(kmtest::readFile(lock).c_str(), nullptr, 10);
                return window != 0;
            },
            kWindowSeconds);
        if (!shown) why_ = "no window within " + std::to_string(int(kWindowSeconds)) + " s";
        if (window == 0) why_ += programOutput();
        return window;
    }

    // Counts the "Error" boxes shown since the last call into `boxes_`, answering each with Return
    // when `answer`. How many there were.
    int errorBoxes(bool answer) {
        const std::vector<unsigned long> boxes = screen_->mappedSince("Error");
        for (const unsigned long box : boxes)
            if (answer) xdotool({"windowfocus", "--sync", std::to_string(box), "key", "Return"});
        boxes_ += int(boxes.size());
        return int(boxes.size());
    }

    std::optional<std::uint32_t> pixel(unsigned long window, int x, int y) { return screen_->pixel(window, x, y); }

    // The first loop is shown once the play button takes the mouse: it answers hovering only when
    // there are parts to play. The pointer is nudged each time round, as a region that appears
    // under a still pointer is not hovered. An "Error" box over the window (it waits for its
    // answer) is answered when `answerBoxes`, else it fails the wait.
    ::testing::AssertionResult waitUntilLoopShown(unsigned long window, bool answerBoxes = false) {
        int nudge = 0;
        std::optional<std::uint32_t> seen;
        bool boxed = false;
        const bool shown = waitFor(
            [&] {
                if (errorBoxes(answerBoxes) > 0 && !answerBoxes) return boxed = true;
                xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kPlayX + (nudge++ & 1)),
                         std::to_string(kPlayY)});
                seen = pixel(window, kPlayX, kPlayLookY);
                return seen == rgbOf(kmui::colText);
            },
            kLoopSeconds);
        if (boxed) return ::testing::AssertionFailure() << "the program shows an \"Error\" box" << programOutput();
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the play button never took the mouse (it shows " << hex(seen)
                                             << "): no loop within " << kLoopSeconds << " s" << programOutput();
    }

    // Clicks the play button (the pointer is on it) and waits for it to show that the loop plays.
    ::testing::AssertionResult startPlaying(unsigned long window) {
        xdotool({"click", "1"});
        std::optional<std::uint32_t> seen;
        if (waitFor([&] { return (seen = pixel(window, kPlayX, kPlayLookY)) == rgbOf(kmui::colAccent); }, kReactSeconds))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the play button shows " << hex(seen) << ", not playing" << programOutput();
    }

    std::optional<std::uint32_t> firstStep(unsigned long window, int pad) {
        return pixel(window, kFirstStepX + kPadPitch * pad, kFirstStepY);
    }

    // Clicks Tap (again now and then, should a click be lost) until the tap panel shows its three
    // pads with empty strips.
    ::testing::AssertionResult openTapPanel(unsigned long window) {
        const auto panelShown = [&] {
            for (int pad = 0; pad < 3; ++pad) {
                const std::optional<std::uint32_t> fill = pixel(window, kPadFillX + kPadPitch * pad, kPadFillY);
                if (fill != rgbOf(kmui::colControl) && fill != rgbOf(kmui::colControlHover)) return false;
                if (firstStep(window, pad) != rgbOf(kmui::colStepBeat)) return false;
            }
            return true;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kReactSeconds);
        while (std::chrono::steady_clock::now() < until) {
            xdotool({"mousemove", "--window", std::to_string(window), std::to_string(kTapButtonX),
                     std::to_string(kTapButtonY), "click", "1"});
            if (waitFor(panelShown, 5.0 * kSlow)) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the tap panel did not open" << programOutput();
    }

    ::testing::AssertionResult quitWithCtrlQ(unsigned long window) {
        xdotool({"windowfocus", "--sync", std::to_string(window), "key", "ctrl+q"});
        const std::optional<int> code = program_.waitExit(kQuitSeconds);
        if (!code)
            return ::testing::AssertionFailure() << "the program did not end within " << kQuitSeconds
                                                 << " s of Ctrl+Q" << programOutput();
        if (*code != 0) return ::testing::AssertionFailure() << "the program ended with " << *code << programOutput();
        return ::testing::AssertionSuccess();
    }

    // A note from `peer` reaches the program's MIDI input and taps the kick pad in tap mode; the
    // program's MIDI output is connected to `peer` (the program itself sends no notes).
    void midiNoteTapsAPad(MidiPeer& peer, bool answerBoxes) {
        const PeerPortNames names = peerPortNames(peer);
        ASSERT_FALSE(names.send.empty() || names.receive.empty()) << "our ports are not listed";
        storeMidiPorts(names.send, names.receive);
        ASSERT_TRUE(startProgram());
        const unsigned long window = waitForMainWindow(answerBoxes);
        ASSERT_NE(window, 0u) << why_;
        ASSERT_TRUE(waitFor([&] { return peer.connected(); }, kReactSeconds))
            << "the program never connected its MIDI ports to ours" << programOutput();
        ASSERT_TRUE(waitUntilLoopShown(window, answerBoxes));
        ASSERT_TRUE(openTapPanel(window));

        std::optional<std::uint32_t> kick;
        EXPECT_TRUE(resendUntil(
            [&] {
                peer.send({0x90, kKickNote, 100});
                peer.send({0x80, kKickNote, 0});
            },
            [&] { return (kick = firstStep(window, 0)) == rgbOf(kmui::roleColor(km::RoleKick)); }))
            << "the kick pad's first step shows " << hex(kick);
        EXPECT_EQ(firstStep(window, 1), rgbOf(kmui::colStepBeat));
        EXPECT_EQ(firstStep(window, 2), rgbOf(kmui::colStepBeat));
        EXPECT_TRUE(quitWithCtrlQ(window));
    }

    std::string why_;
    kmtest::IsolatedFolders folders_;
    kmtest::TempDir runtime_{"km_runtime"};
    kmtest::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    kmtest::ChildProcess program_;
    std::unique_ptr<XScreen> screen_;
    int boxes_ = 0;
};

// ------------------------------------------------------------------------------------------------
// On a JACK server

class JackDevices : public ProgramOnDevices {
protected:
    void SetUp() override {
        ProgramOnDevices::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        server_ = std::make_unique<kmtest::JackServer>();
        if (!server_->installed()) GTEST_SKIP() << server_->why();
        ASSERT_TRUE(server_->ready()) << server_->why();
    }
    void TearDown() override {
        ProgramOnDevices::TearDown();  // the program goes before its server
        server_.reset();
    }

    // The program's audio outputs as `jack_lsp` lists them (client "Kestomar", audio, output).
    std::vector<std::string> programAudioOutputs(std::string& listing) {
        listing = server_->lsp({"-p", "-t"}).value_or("");
        std::vector<std::string> outputs;
        std::istringstream lines(listing);
        std::string port;
        bool output = false;
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line[0] != '\t' && line[0] != ' ') {
                port = line;
                output = false;
            } else if (line.find("properties:") != std::string::npos) {
                output = line.find("output") != std::string::npos;
            } else if (line.find("audio") != std::string::npos && output && port.rfind("Kestomar", 0) == 0) {
                outputs.push_back(port);
            }
        }
        return outputs;
    }

    std::unique_ptr<kmtest::JackServer> server_;
};

TEST_F(JackDevices, TheLoopPlaysIntoJackAndCtrlQEndsTheProgramWhileItPlays) {
    ASSERT_FALSE(platform::findOnPath("jack_rec").empty()) << "jack_rec is not installed (it comes with jackd2)";
    ASSERT_TRUE(startProgram());
    const unsigned long window = waitForMainWindow(false);
    ASSERT_NE(window, 0u) << why_;
    std::string listing;
    std::vector<std::string> outputs;
    ASSERT_TRUE(waitFor([&] { return (outputs = programAudioOutputs(listing)).size() == 2; }, kReactSeconds))
        << "jack_lsp lists:\n" << listing;

    ASSERT_TRUE(waitUntilLoopShown(window));
    ASSERT_TRUE(startPlaying(window));
    const kmtest::TempDir dir("km_jack_rec");
    const std::filesystem::path wav = dir / "played.wav";
    kmtest::ToolRun rec;
    for (int attempt = 0; attempt < kJackRecTries; ++attempt) {
        rec = kmtest::runTool("jack_rec", {"-f", wav.string(), "-d", std::to_string(kRecordSeconds), outputs[0], outputs[1]},
                              kToolSeconds);
        // A loaded JACK server now and then refuses a new client; jack_rec then records nothing.
        if (rec.exit_code == 0 || rec.output.find("Cannot open jackrec client") == std::string::npos) break;
    }
    ASSERT_EQ(rec.exit_code, 0) << rec.output;
    km::Sample played;
    std::string message;
    ASSERT_TRUE(km::readWavFile(wav, played, message)) << message;
    EXPECT_EQ(played.sample_rate, kmtest::JackServer::kRate);
    EXPECT_GE(played.left.size(), std::size_t(kmtest::JackServer::kRate));
    float peak = 0.0f;
    for (const std::vector<float>* side : {&played.left, &played.right})
        for (const float v : *side) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, kAudible) << "the recording is silent";

    // Ctrl+Q while it plays: the callback ends before the stream closes, and the program exits 0.
    ASSERT_EQ(pixel(window, kPlayX, kPlayLookY), rgbOf(kmui::colAccent));
    EXPECT_TRUE(quitWithCtrlQ(window));
}

// JACK runs at its own rate and period, whatever is stored: Preferences shows what the stream runs
// at, with the stored choice beside it.
TEST_F(JackDevices, PreferencesShowTheRateAndBufferTheStreamRunsAtBesideTheStoredChoice) {
    app::AppHost host(app::Options(), settingsFile());
    ASSERT_EQ(host.settings().sampleRate, 44100);
    ASSERT_EQ(host.settings().buffer, 512);
    ASSERT_TRUE(host.startAudio());
    ASSERT_EQ(host.audioApi(), "JACK");
    const app::DeviceChoices choices = app::deviceChoices(host);
    EXPECT_EQ(choices.runningRate, kmtest::JackServer::kRate);
    EXPECT_EQ(choices.runningBuffer, kmtest::JackServer::kPeriod);
    app::PreferencesView view(host.settings(), choices);
    kmtest::ControlHarness harness(view, app::PreferencesView::kWidth, view.height());
    platform::RecordingGraphics& frame = harness.frame();
    EXPECT_EQ(kmtest::textsInside(frame, view.valueBox(2)), std::vector<std::string>{"48000 (stored: 44100)"});
    EXPECT_EQ(kmtest::textsInside(frame, view.valueBox(3)), std::vector<std::string>{"1024 (stored: 512)"});
    host.stopAudio();
}

// An output device stored by an earlier run that is no longer there: the program plays on the
// default device and writes that device's name into the file in place of the gone one.
TEST_F(JackDevices, AStoredOutputThatIsGoneIsReplacedByTheDefaultAndTheFileRewritten) {
    std::filesystem::create_directories(settingsFile().parent_path());
    kmtest::writeFile(settingsFile(), "[audio]\noutdev=Gone Card 7\n");
    ASSERT_TRUE(startProgram());
    const unsigned long window = waitForMainWindow(false);
    ASSERT_NE(window, 0u) << why_;
    std::string listing;
    ASSERT_TRUE(waitFor([&] { return programAudioOutputs(listing).size() == 2; }, kReactSeconds))
        << "jack_lsp lists:\n" << listing;
    std::string stored;
    const auto outputLine = [&] {
        stored = kmtest::readFile(settingsFile());
        const std::size_t at = stored.find("\noutdev=");
        return at == std::string::npos ? std::string() : stored.substr(at + 8, stored.find('\n', at + 1) - at - 8);
    };
    EXPECT_TRUE(waitFor([&] { const std::string name = outputLine(); return !name.empty() && name != "Gone Card 7"; },
                        kReactSeconds))
        << "settings.ini:\n" << stored;
    EXPECT_TRUE(quitWithCtrlQ(window));
}

// The peer late for a cycle in each way's first exchange, as a busy machine makes it now and then:
// what passed meanwhile is lost, the exchange is told disturbed and sent again.
TEST_F(JackDevices, MidiPortsCarryMessagesBothWaysPastALateCycleOfThePeer) {
    JackMidiPeer peer;
    ASSERT_EQ(peer.why(), "");
    midiPortsCarryMessagesBothWays(peer, [&] { peer.lateOnce(); });
}

// ------------------------------------------------------------------------------------------------
// Without JACK the program's MIDI is on the ALSA sequencer. Its audio then goes wherever the
// computer has it, or nowhere: a "Please check the audio settings" box is answered.

// No JACK server of this name runs, and PulseAudio is looked for where it never is.
class WithoutJackOrPulse {
protected:
    kmtest::TempDir dir_{"km_no_devices"};
    kmtest::ScopedEnv jack_{"JACK_DEFAULT_SERVER", "kmtest-no-server-" + std::to_string(::getpid())};
    kmtest::ScopedEnv noStart_{"JACK_NO_START_SERVER", "1"};
    kmtest::ScopedEnv pulse_{"PULSE_SERVER", "unix:" + (dir_ / "no-pulse").string()};
};

class AlsaSequencer : public ProgramOnDevices, protected WithoutJackOrPulse {
protected:
    void SetUp() override {
        ProgramOnDevices::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::error_code error;
        if (!std::filesystem::exists("/dev/snd/seq", error))
            GTEST_SKIP() << "this computer has no ALSA sequencer (/dev/snd/seq): the JACK tests cover MIDI";
    }
};

// ------------------------------------------------------------------------------------------------
// MIDI, the same on JACK and on the ALSA sequencer

struct OnJack {
    using Fixture = JackDevices;
    using Peer = JackMidiPeer;
    static constexpr bool kBoxes = false;  // the audio is on JACK too
};
struct OnAlsaSequencer {
    using Fixture = AlsaSequencer;
    using Peer = AlsaMidiPeer;
    static constexpr bool kBoxes = true;  // the audio is wherever the computer has it
};
struct MidiSystemName {
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, OnJack> ? "Jack" : "AlsaSequencer";
    }
};

template <typename Device>
class MidiDevices : public Device::Fixture {};
using MidiSystems = ::testing::Types<OnJack, OnAlsaSequencer>;
TYPED_TEST_SUITE(MidiDevices, MidiSystems, MidiSystemName);

TYPED_TEST(MidiDevices, ANoteFromAClientTapsAPadAndTheProgramsOutputIsConnectedToIt) {
    typename TypeParam::Peer peer;
    ASSERT_EQ(peer.why(), "");
    this->midiNoteTapsAPad(peer, TypeParam::kBoxes);
}

TYPED_TEST(MidiDevices, MidiPortsCarryMessagesBothWays) {
    typename TypeParam::Peer peer;
    ASSERT_EQ(peer.why(), "");
    midiPortsCarryMessagesBothWays(peer);
}

// ------------------------------------------------------------------------------------------------
// No audio device at all: no JACK, no PulseAudio, and an ALSA whose configuration names no card
// and no device.

class NoAudioDevice : public ProgramOnDevices, protected WithoutJackOrPulse {
protected:
    void SetUp() override {
        kmtest::writeFile(dir_ / "alsa.conf", "");
        ProgramOnDevices::SetUp();
    }
    kmtest::ScopedEnv alsa_{"ALSA_CONFIG_PATH", (dir_ / "alsa.conf").string()};
};

TEST_F(NoAudioDevice, PleaseCheckTheAudioSettingsShowsOnceOverTheWindowAndTheEditorStillPlays) {
    ASSERT_TRUE(startProgram());
    // The box comes once the main window is up, centred on it.
    std::vector<unsigned long> box;
    ASSERT_TRUE(waitFor([&] { return !(box = screen_->mappedSince("Error")).empty() || program_.waitExit(0.0); },
                        kWindowSeconds))
        << "no \"Error\" box" << programOutput();
    ASSERT_EQ(box.size(), 1u) << programOutput();
    const int windowMapped = screen_->firstMapOf("KESTO MAR");
    EXPECT_GE(windowMapped, 0) << "the box came before the main window";
    EXPECT_LT(windowMapped, screen_->firstMapOf("Error"));
    const unsigned long window = std::strtoul(kmtest::readFile(runtime_ / "Kestomar.lock").c_str(), nullptr, 10);
    ASSERT_NE(window, 0u) << programOutput();
    const auto main = screen_->frame(window);
    const auto shown = screen_->frame(box.front());
    ASSERT_TRUE(main && shown);
    EXPECT_NEAR(shown->x + shown->width / 2, main->x + main->width / 2, 2);
    EXPECT_NEAR(shown->y + shown->height / 2, main->y + main->height / 2, 2);
    boxes_ = 1;
    xdotool({"windowfocus", "--sync", std::to_string(box.front()), "key", "Return"});
    // The editor works on the null device: the loop comes and plays.
    ASSERT_TRUE(waitUntilLoopShown(window));
    ASSERT_TRUE(startPlaying(window));
    errorBoxes(true);
    EXPECT_EQ(boxes_, 1);
    EXPECT_TRUE(quitWithCtrlQ(window));
    // Nothing replaced the stored output.
    EXPECT_NE(kmtest::readFile(settingsFile()).find("outdev=Default Device\n"), std::string::npos);
}

}  // namespace
