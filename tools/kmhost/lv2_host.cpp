/*
 * Hosts one LV2 plug-in through lilv and renders it offline, handing its audio and MIDI to a
 * RenderSink. Calls go in order: load fills the lilv world, instantiate finds the plug-in, gives
 * its ports memory and activates it, and render then cuts a job into blocks that runBlock feeds to
 * the plug-in. The plug-in keeps raw pointers into Impl::ports, so a control value written there
 * is seen at the next run and a buffer that moves must be connected again. Readiness polling goes
 * through runBlock too, with zero frames. Saving and restoring state count the errors the plug-in
 * logs before and after, so a logged complaint fails the call.
 */
#include "lv2_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include "platform/lv2/lv2_ports.h"
#include "platform/os/atomic_folder.h"
#include "state_turtle.h"
#include "urid_map.h"

namespace kmhost {

namespace {

// Must stay a multiple of 8, because the buffers are vectors of 64-bit words: 65536 bytes make
// 8192 words.
constexpr std::size_t kAtomBufferBytes = 65536;
constexpr auto kReadyPollInterval = std::chrono::milliseconds(10);
// No plug-in state worth restoring comes near this: a larger file is refused before lilv reads it
// whole into memory (a 200 MB state took half a minute and a gigabyte only to be refused after).
constexpr std::uintmax_t kMostStateFileBytes = std::uintmax_t(64) << 20;

enum class PortKind { AudioOut, AtomIn, AtomOut, ControlIn, ControlOut, Other };

// The kind decides which member the plug-in is connected to: audio, atom or value. Since the
// plug-in holds the address of value itself, the vector of ports must not grow or be reassigned
// while an instance is connected.
struct Port {
    PortKind kind = PortKind::Other;
    std::string symbol;
    float value = 0.0f;
    std::vector<float> audio;
    std::vector<std::uint64_t> atom;  // 8-byte aligned
};

}  // namespace

struct Lv2Host::Impl {
    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Set once the instance is activated, so that the destructor knows whether a deactivate is due
    // before the free.
    bool active = false;

    // The plug-in may map URIs and log from its own threads.
    mutable std::mutex mutex;
    // Guarded by the mutex, like messages and notes.
    UridMap urids;
    // The callback structs carry this as their handle and the features below point at sibling
    // members, so an Impl must stay at one address for its whole life.
    LV2_URID_Map map{this, &Impl::mapUri};
    LV2_URID_Unmap unmap{this, &Impl::unmapUri};
    LV2_Log_Log logger{this, &Impl::logPrintf, &Impl::logVPrintf};
    std::vector<std::string> messages;  // errors and warnings
    // The newest note is given as the reason when the plug-in reports that it cannot play.
    std::vector<std::string> notes;
    // The options passed to the plug-in point at this field rather than at a copy, so it has to
    // live as long as they do.
    std::int32_t maxBlock = 4096;  // announced; 0 when none is
    std::size_t audioFrames = 0;   // what each audio output buffer holds
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    LV2_Feature logFeature{LV2_LOG__log, &logger};
    // The data stays null until instantiate has built the options array.
    LV2_Feature optionsFeature{LV2_OPTIONS__options, nullptr};
    // The null entry ends the list, as LV2 expects of a feature array.
    const LV2_Feature* features[5] = {&mapFeature, &unmapFeature, &logFeature, &optionsFeature, nullptr};

    std::vector<Port> ports;
    // Indices into ports, where -1 means not found. If a plug-in has several atom ports in one
    // direction, the last one found is kept in atomIn or atomOut.
    int audioOut[2] = {-1, -1};
    int atomIn = -1;
    int atomOut = -1;
    int ready = -1;
    // Counted in body bytes, without the 8-byte atom header: at most 65536 - 8 = 65528.
    std::uint32_t midiOutCapacity = kAtomBufferBytes - sizeof(LV2_Atom);
    // The largest sequence body the plug-in has written in one run, in bytes, to be compared with
    // the capacity.
    std::uint32_t midiOutPeak = 0;

    // Mapped once: the block loop maps nothing.
    LV2_Atom_Forge forge{};
    struct {
        LV2_URID chunk, sequence, midiEvent, position, beatsPerMinute, beat, bar, barBeat, beatsPerBar,
            beatUnit, speed;
    } urid{};
    std::vector<std::int64_t> positionFrames;  // per block, kept for its capacity
    // The events of a block point at elements of this vector, so it must be filled completely
    // before the first event is made.
    std::vector<platform::TimeInfo> positions;
    std::vector<Lv2Host::RawEvent> events;

    // A C callback, hence static, with the Impl arriving as the handle. It takes the mutex, which
    // is not recursive, so neither this nor id() may be called with the mutex held.
    static LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto* self = static_cast<Impl*>(handle);
        const std::lock_guard lock(self->mutex);
        return self->urids.map(uri);
    }
    static const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID id)
    {
        auto* self = static_cast<Impl*>(handle);
        const std::lock_guard lock(self->mutex);
        return self->urids.unmap(id);
    }
    static int logVPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, va_list args)
    {
        auto* self = static_cast<Impl*>(handle);
        char text[1024];
        // A line longer than 1023 characters is cut to fit, while the return value is still the
        // full length, as printf callers expect.
        const int n = std::vsnprintf(text, sizeof text, format, args);
        std::string line = text;
        // Messages are later joined into longer ones, where a trailing newline would break the
        // text.
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        // Both comparisons map URIs and so take the mutex. They must come before the lock below,
        // or the thread would block on itself.
        const bool error = type == self->id(LV2_LOG__Error) || type == self->id(LV2_LOG__Warning);
        const bool note = type == self->id(LV2_LOG__Note);
        const std::lock_guard lock(self->mutex);
        if (error)
            self->messages.push_back(line);
        else if (note)
            self->notes.push_back(line);
        return n;
    }
    static int logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int n = logVPrintf(handle, type, format, args);
        va_end(args);
        return n;
    }
    LV2_URID id(const char* uri) { return mapUri(this, uri); }
    // Callers take the count before a plug-in call and compare it afterwards to learn whether that
    // call logged a warning or an error.
    std::size_t errorCount() const
    {
        const std::lock_guard lock(mutex);
        return messages.size();
    }
    std::string lastError() const
    {
        const std::lock_guard lock(mutex);
        return messages.empty() ? std::string() : messages.back();
    }

    // Finds a port of whatever kind, so a caller that needs a control input must check the kind
    // itself. Gives null if no symbol matches.
    Port* portBySymbol(const std::string& symbol)
    {
        for (Port& port : ports)
            if (port.symbol == symbol)
                return &port;
        return nullptr;
    }

    // The order matters: deactivate comes before free, and the world goes last because the plug-in
    // description behind the instance belongs to it.
    ~Impl()
    {
        if (instance != nullptr) {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        lilv_world_free(world);
    }
};

Lv2Host::Lv2Host() : impl_(std::make_unique<Impl>()) {}
Lv2Host::~Lv2Host() = default;

// Returns a copy made under the lock, since a plug-in thread may append while the caller reads.
std::vector<std::string> Lv2Host::log() const
{
    const std::lock_guard lock(impl_->mutex);
    return impl_->messages;
}
std::uint32_t Lv2Host::mapUri(const char* uri) { return impl_->id(uri); }
void* Lv2Host::handle() const
{
    return impl_->instance == nullptr ? nullptr : lilv_instance_get_handle(impl_->instance);
}
const void* Lv2Host::extensionData(const char* uri) const
{
    return impl_->instance == nullptr ? nullptr : lilv_instance_get_extension_data(impl_->instance, uri);
}

namespace {

// LV2_PATH with every folder absolute (lilv takes a relative one for a URI it cannot map), each
// once.
std::string absoluteSearchPath(const char* path)
{
    // With /work as the current folder, "lv2:/work/lv2/::/usr/lib/lv2" becomes
    // "/work/lv2:/usr/lib/lv2": the first entry is made absolute, the second is then a duplicate
    // and the empty one is dropped.
    std::vector<std::string> folders;
    std::string_view rest = path;
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string entry(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(entry, error);
        if (entry.empty() || error)
            continue;
        // Normalising and cutting the final slash give two spellings of one folder the same text,
        // which the duplicate check relies on. The root "/" keeps its slash.
        std::string text = folder.lexically_normal().string();
        if (text.size() > 1 && text.back() == '/')
            text.pop_back();
        // The first occurrence is kept in its place, so the order of the search path survives.
        if (std::find(folders.begin(), folders.end(), text) == folders.end())
            folders.push_back(std::move(text));
    }
    std::string out;
    for (const std::string& folder : folders)
        out += (out.empty() ? "" : ":") + folder;
    return out;
}

}  // namespace

bool Lv2Host::load(const std::string& bundle, std::string& message)
{
    // The option has to be set before lilv_world_load_all, which is what reads the search path.
    if (const char* path = std::getenv("LV2_PATH"); path != nullptr) {
        LilvNode* value = lilv_new_string(impl_->world, absoluteSearchPath(path).c_str());
        lilv_world_set_option(impl_->world, LILV_OPTION_LV2_PATH, value);
        lilv_node_free(value);
    }
    lilv_world_load_all(impl_->world);
    // Without a bundle, the plug-ins found on the search path are enough, and this is a success.
    if (bundle.empty())
        return true;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(bundle, error);
    if (error || !std::filesystem::is_directory(folder, error) ||
        !std::filesystem::is_regular_file(folder / "manifest.ttl", error)) {
        message = "no LV2 bundle at " + bundle + " (a folder with a manifest.ttl)";
        return false;
    }
    std::string uri = "file://" + folder.string();
    if (uri.back() != '/')
        uri += '/';
    LilvNode* node = lilv_new_uri(impl_->world, uri.c_str());
    lilv_world_load_bundle(impl_->world, node);
    lilv_node_free(node);
    return true;
}

// Works in a fixed order: find the plug-in, sort its ports into kinds, build the options, create
// the instance, connect the ports, activate. A false return leaves the reason in message.
bool Lv2Host::instantiate(const std::string& uri, double sampleRate, int maxBlockSize, std::string& message)
{
    Impl& m = *impl_;
    LilvNode* node = lilv_new_uri(m.world, uri.c_str());
    // The plug-in belongs to the world and is not freed here; the node was needed for the lookup
    // alone.
    m.plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m.world), node);
    lilv_node_free(node);
    if (m.plugin == nullptr) {
        message = "no LV2 plug-in with the URI " + uri + " (searched LV2_PATH and the bundle given)";
        return false;
    }

    LilvNode* audio = lilv_new_uri(m.world, LV2_CORE__AudioPort);
    LilvNode* atom = lilv_new_uri(m.world, LV2_ATOM__AtomPort);
    LilvNode* control = lilv_new_uri(m.world, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(m.world, LV2_CORE__InputPort);
    LilvNode* output = lilv_new_uri(m.world, LV2_CORE__OutputPort);
    const std::uint32_t count = lilv_plugin_get_num_ports(m.plugin);
    std::vector<float> defaults(count, 0.0f);
    // lilv writes NaN for a port without a default, which is why the value is tested below before
    // it is used.
    lilv_plugin_get_port_ranges_float(m.plugin, nullptr, nullptr, defaults.data());
    m.ports.assign(count, Port{});
    int audioOuts = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const LilvPort* lport = lilv_plugin_get_port_by_index(m.plugin, i);
        Port& port = m.ports[i];
        port.symbol = lilv_node_as_string(lilv_port_get_symbol(m.plugin, lport));
        const bool in = lilv_port_is_a(m.plugin, lport, input);
        const bool out = lilv_port_is_a(m.plugin, lport, output);
        if (lilv_port_is_a(m.plugin, lport, audio) && out) {
            port.kind = PortKind::AudioOut;
            // The first two outputs become left and right. Further ones are still counted, so that
            // a plug-in with more than two is refused below just like a mono one.
            if (audioOuts < 2)
                m.audioOut[audioOuts] = int(i);
            ++audioOuts;
        } else if (lilv_port_is_a(m.plugin, lport, atom)) {
            port.kind = in ? PortKind::AtomIn : PortKind::AtomOut;
            port.atom.assign(kAtomBufferBytes / 8, 0);
            (in ? m.atomIn : m.atomOut) = int(i);
        } else if (lilv_port_is_a(m.plugin, lport, control) && in) {
            port.kind = PortKind::ControlIn;
            port.value = std::isnan(defaults[i]) ? 0.0f : defaults[i];
        } else if (lilv_port_is_a(m.plugin, lport, control) && out) {
            port.kind = PortKind::ControlOut;
            // Starting at the preparing value means that a poll made before the plug-in has
            // written to this port does not read as ready.
            if (port.symbol == platform::kLv2ReadySymbol) {
                m.ready = int(i);
                port.value = platform::kLv2Preparing;
            }
        }
    }
    // Freed here, ahead of the stereo check, so that its early return leaks nothing.
    for (LilvNode* n : {audio, atom, control, input, output})
        lilv_node_free(n);
    if (audioOuts != 2) {
        message = "the plug-in " + uri + " has no stereo output";
        return false;
    }

    sampleRate_ = sampleRate;
    // A size of zero or less becomes 0, which means that no maximum is announced at all.
    m.maxBlock = std::max(maxBlockSize, 0);
    // The values are assigned by position, so their order must match the order of the fields in
    // the urid struct.
    m.urid = {m.id(LV2_ATOM__Chunk), m.id(LV2_ATOM__Sequence), m.id(LV2_MIDI__MidiEvent), m.id(LV2_TIME__Position),
              m.id(LV2_TIME__beatsPerMinute), m.id(LV2_TIME__beat), m.id(LV2_TIME__bar), m.id(LV2_TIME__barBeat),
              m.id(LV2_TIME__beatsPerBar), m.id(LV2_TIME__beatUnit), m.id(LV2_TIME__speed)};
    // The forge maps the atom types it needs through m.map, which takes the mutex.
    lv2_atom_forge_init(&m.forge, &m.map);
    m.options.clear();
    if (m.maxBlock > 0)
        m.options.push_back({LV2_OPTIONS_INSTANCE, 0, m.id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
                             m.id(LV2_ATOM__Int), &m.maxBlock});
    // A zeroed entry ends the options array.
    m.options.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    // Taken after the last push_back, because a growing vector may move its storage and leave the
    // feature with a stale pointer.
    m.optionsFeature.data = m.options.data();
    m.instance = lilv_plugin_instantiate(m.plugin, sampleRate, m.features);
    if (m.instance == nullptr) {
        message = "the plug-in " + uri + " failed to instantiate";
        for (const std::string& line : m.messages)
            message += "\n  " + line;
        return false;
    }
    // At least one frame, so that the audio ports get real memory even when no maximum is
    // announced. runBlock enlarges the buffers when a longer block comes.
    m.audioFrames = std::size_t(std::max(m.maxBlock, 1));
    for (std::uint32_t i = 0; i < count; ++i) {
        Port& port = m.ports[i];
        void* data = nullptr;
        if (port.kind == PortKind::AudioOut) {
            port.audio.assign(m.audioFrames, 0.0f);
            data = port.audio.data();
        } else if (port.kind == PortKind::AtomIn || port.kind == PortKind::AtomOut) {
            data = port.atom.data();
        } else {
            data = &port.value;
        }
        // LV2 wants the ports connected before the first run, and the index passed must be the
        // plug-in's own, which is also the index in ports.
        lilv_instance_connect_port(m.instance, i, data);
    }
    lilv_instance_activate(m.instance);
    m.active = true;
    return true;
}

// Without an instance or a ready port there is nothing to ask, and the answer is NotTold.
Readiness Lv2Host::readiness()
{
    if (impl_->instance == nullptr || impl_->ready < 0)
        return Readiness::NotTold;
    struct : RenderSink {
        bool audio(const float*, const float*, int) override { return true; }
        bool midi(const MidiEvent&) override { return true; }
    } nothing;
    // A run of zero frames lets the plug-in update its ready port without producing audio. The
    // sink above swallows any MIDI it sends meanwhile.
    runBlock(0, {}, nothing, 0);
    const float value = impl_->ports[std::size_t(impl_->ready)].value;
    // The port carries exact marker values, so a plain comparison is enough. Anything that is
    // neither ready nor unable counts as still preparing.
    if (value == platform::kLv2Ready)
        return Readiness::Ready;
    return value == platform::kLv2Unable ? Readiness::Unable : Readiness::Preparing;
}

// Polls until the plug-in is ready or says it cannot play. A plug-in that does not tell its
// readiness is taken as ready. A timeout of zero or less waits without limit.
bool Lv2Host::waitUntilReady(double timeoutSeconds, std::string& message)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (true) {
        switch (readiness()) {
        case Readiness::NotTold:
        case Readiness::Ready:
            return true;
        case Readiness::Unable: {
            // Locked after readiness() has returned, since the plug-in may log during that run and
            // the log callback needs the same mutex.
            const std::lock_guard lock(impl_->mutex);
            message = "the plug-in cannot play";
            if (!impl_->notes.empty())
                message += ": " + impl_->notes.back();
            return false;
        }
        case Readiness::Preparing:
            break;
        }
        // Tested after a poll, so the plug-in is asked at least once. With a timeout of 0.025 s
        // and polls near 0, 10, 20 and 30 ms, the fourth one gives up.
        if (timeoutSeconds > 0 && std::chrono::duration<double>(Clock::now() - start).count() >= timeoutSeconds) {
            char text[160];
            std::snprintf(text, sizeof text, "the plug-in was not ready to play after %g s (--settle sets the time)",
                          timeoutSeconds);
            message = text;
            return false;
        }
        std::this_thread::sleep_for(kReadyPollInterval);
    }
}

// Tells a live instance about a new maximum through its options interface. Gives false if it has
// none or does not accept the change.
bool Lv2Host::announceMaxBlock(int frames)
{
    const auto* options = static_cast<const LV2_Options_Interface*>(extensionData(LV2_OPTIONS__interface));
    if (options == nullptr || options->set == nullptr)
        return false;
    // Stored before the call because the option points at this field, and kept even if the plug-in
    // refuses. The audio buffers are left alone; runBlock grows them when needed.
    impl_->maxBlock = std::max(frames, 1);
    const LV2_Options_Option change[] = {
        {LV2_OPTIONS_INSTANCE, 0, impl_->id(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t),
         impl_->id(LV2_ATOM__Int), &impl_->maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    return options->set(handle(), change) == LV2_OPTIONS_SUCCESS;
}

bool Lv2Host::setFreeWheeling(bool on)
{
    if (impl_->plugin == nullptr)
        return false;
    LilvNode* input = lilv_new_uri(impl_->world, LV2_CORE__InputPort);
    LilvNode* designation = lilv_new_uri(impl_->world, LV2_CORE__freeWheeling);
    // The port is found by its designation, not by its symbol, which each plug-in may choose
    // freely.
    const LilvPort* port = lilv_plugin_get_port_by_designation(impl_->plugin, input, designation);
    lilv_node_free(input);
    lilv_node_free(designation);
    if (port == nullptr)
        return false;
    // The plug-in sees the new value at its next run, as the port is connected to this very float.
    impl_->ports[lilv_port_get_index(impl_->plugin, port)].value = on ? 1.0f : 0.0f;
    return true;
}

void Lv2Host::setMidiOutCapacity(std::uint32_t bytes)
{
    // Capped at what the buffer holds beside its header: a request for 100000 bytes gives 65528.
    // runBlock applies it from the next block on.
    impl_->midiOutCapacity = std::min<std::uint32_t>(bytes, kAtomBufferBytes - sizeof(LV2_Atom));
}

std::uint32_t Lv2Host::midiOutPeak() const { return impl_->midiOutPeak; }

// Reads inputs and outputs alike; an output shows what the plug-in last wrote. NaN means that
// there is no control port with this symbol.
float Lv2Host::control(const std::string& symbol) const
{
    for (const Port& port : impl_->ports)
        if (port.symbol == symbol && (port.kind == PortKind::ControlIn || port.kind == PortKind::ControlOut))
            return port.value;
    return std::numeric_limits<float>::quiet_NaN();
}

// Output ports are refused, since their values belong to the plug-in.
bool Lv2Host::setControl(const std::string& symbol, float value)
{
    Port* port = impl_->portBySymbol(symbol);
    if (port == nullptr || port->kind != PortKind::ControlIn)
        return false;
    port->value = value;
    return true;
}

// One run of the plug-in: write the input sequence, offer the output buffer, run, then hand audio
// and MIDI to the sink. Event frames count from the start of the block and must come in ascending
// order, while firstFrame is the block's place in the whole render. False means that the sink
// refused something.
bool Lv2Host::runBlock(int frames, const std::vector<RawEvent>& events, RenderSink& out, std::int64_t firstFrame)
{
    Impl& m = *impl_;
    if (std::size_t(std::max(frames, 0)) > m.audioFrames) {
        // A block longer than any before (and than the one announced): buffers that hold it.
        m.audioFrames = std::size_t(frames);
        for (std::uint32_t i = 0; i < m.ports.size(); ++i)
            if (m.ports[i].kind == PortKind::AudioOut) {
                m.ports[i].audio.assign(m.audioFrames, 0.0f);
                // assign may have moved the samples, so the plug-in must be given the new address
                // before it runs.
                lilv_instance_connect_port(m.instance, i, m.ports[i].audio.data());
            }
    }
    LV2_Atom_Forge& forge = m.forge;
    if (m.atomIn >= 0) {
        Port& in = m.ports[std::size_t(m.atomIn)];
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(in.atom.data()), kAtomBufferBytes);
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 means that the time stamps in the sequence are audio frames.
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const RawEvent& event : events) {
            lv2_atom_forge_frame_time(&forge, event.frame);
            // An event is one of three things, tested in this order: a transport position, a
            // ready-made atom, or raw MIDI bytes.
            if (event.position != nullptr) {
                const platform::TimeInfo& t = *event.position;
                // Our transport is in quarter notes; LV2 counts beats of the beat unit.
                const double perQuarter = double(t.denominator) / 4.0;
                // In 6/8 at quarter 4.5 and tempo 120, perQuarter is 2: beat is 9, bar is floor(9
                // / 6) = 1, barBeat is 9 - 6 = 3 and the tempo sent is 240 eighths a minute.
                const double beat = t.ppqPosition * perQuarter;
                // Rounding down rather than towards zero keeps barBeat from going negative before
                // the start: beat -1 in 4/4 is bar -1, barBeat 3.
                const double bar = std::floor(beat / double(t.numerator));
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object(&forge, &object, 0, m.urid.position);
                lv2_atom_forge_key(&forge, m.urid.beatsPerMinute);
                lv2_atom_forge_float(&forge, float(t.tempo * perQuarter));
                if (!event.barBeatOnly) {
                    lv2_atom_forge_key(&forge, m.urid.beat);
                    lv2_atom_forge_double(&forge, beat);
                }
                lv2_atom_forge_key(&forge, m.urid.bar);
                // A position past any bar a Long holds (kmhost --start-beat 1e20) still sends one.
                lv2_atom_forge_long(&forge, std::int64_t(std::clamp(bar, -9.2e18, 9.2e18)));
                lv2_atom_forge_key(&forge, m.urid.barBeat);
                lv2_atom_forge_float(&forge, float(beat - bar * double(t.numerator)));
                lv2_atom_forge_key(&forge, m.urid.beatsPerBar);
                lv2_atom_forge_float(&forge, float(t.numerator));
                lv2_atom_forge_key(&forge, m.urid.beatUnit);
                lv2_atom_forge_int(&forge, t.denominator);
                lv2_atom_forge_key(&forge, m.urid.speed);
                lv2_atom_forge_float(&forge, t.transportRunning ? 1.0f : 0.0f);
                // Closes the object; what is forged next belongs to the sequence again.
                lv2_atom_forge_pop(&forge, &object);
            } else if (event.atom != nullptr) {
                const auto* atom = static_cast<const LV2_Atom*>(event.atom);
                // The atom is copied with its own header, so its type and size come from the
                // caller.
                lv2_atom_forge_write(&forge, atom, std::uint32_t(sizeof(LV2_Atom)) + atom->size);
            } else {
                // The header states the true length, and the write after it pads the body to 8
                // bytes. A 3-byte message so takes 8 for the time, 8 for the header and 8 for the
                // body.
                lv2_atom_forge_atom(&forge, std::uint32_t(event.midi.size()), m.urid.midiEvent);
                lv2_atom_forge_write(&forge, event.midi.data(), std::uint32_t(event.midi.size()));
            }
        }
        lv2_atom_forge_pop(&forge, &sequence);
    }
    if (m.atomOut >= 0) {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(m.ports[std::size_t(m.atomOut)].atom.data());
        // By LV2 convention the host offers an output buffer as a Chunk whose size is the room
        // available. The plug-in overwrites both fields, so they are set again before each run.
        sequence->atom.type = m.urid.chunk;
        sequence->atom.size = m.midiOutCapacity;
    }

    lilv_instance_run(m.instance, std::uint32_t(frames));

    // A run of zero frames, such as a readiness poll, has no audio to deliver.
    if (frames > 0 &&
        !out.audio(m.ports[std::size_t(m.audioOut[0])].audio.data(), m.ports[std::size_t(m.audioOut[1])].audio.data(), frames))
        return false;
    if (m.atomOut >= 0) {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(m.ports[std::size_t(m.atomOut)].atom.data());
        // If the type is not Sequence, the plug-in has not written one in this run and there are
        // no events to read.
        if (sequence->atom.type == m.urid.sequence) {
            m.midiOutPeak = std::max(m.midiOutPeak, sequence->atom.size);
            LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
            {
                // MidiEvent holds a status and two data bytes, so longer messages such as system
                // exclusive are passed over, as are events of other types.
                if (event->body.type != m.urid.midiEvent || event->body.size < 1 || event->body.size > 3)
                    continue;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
                MidiEvent midi;
                // The sink gets the frame within the whole render, and the message keeps the one
                // within the block: event 10 of a block starting at 512 is frame 522.
                midi.frame = firstFrame + event->time.frames;
                midi.message = {int(event->time.frames), bytes[0], event->body.size > 1 ? bytes[1] : std::uint8_t(0),
                                event->body.size > 2 ? bytes[2] : std::uint8_t(0)};
                if (!out.midi(midi))
                    return false;
            }
        }
    }
    return true;
}

// Renders job.frames frames, merging MIDI, parameter changes and transport positions into blocks
// of at most job.blockSize. Fails with the sink's own message if the sink refuses a block.
bool Lv2Host::render(const RenderJob& job, RenderSink& out, std::string& message)
{
    Impl& m = *impl_;
    if (m.instance == nullptr) {
        message = "no plug-in instance";
        return false;
    }
    std::vector<MidiEvent> midi = job.midiIn;
    // The sort is stable, so messages on the same frame keep the order the job gave them. The same
    // goes for the parameter changes below.
    std::stable_sort(midi.begin(), midi.end(), [](const MidiEvent& a, const MidiEvent& b) { return a.frame < b.frame; });
    std::vector<ParamChange> params = job.params;
    std::stable_sort(params.begin(), params.end(), [](const ParamChange& a, const ParamChange& b) { return a.frame < b.frame; });
    // Checked before the first block, so that an unknown symbol stops the job before the sink has
    // received anything.
    for (const ParamChange& change : params)
        if (impl_->portBySymbol(change.symbol) == nullptr) {
            message = "the plug-in has no control port \"" + change.symbol + "\"";
            return false;
        }

    // A block of at least one frame is what makes the loop advance.
    const int block = std::max(job.blockSize, 1);
    std::size_t nextMidi = 0;
    std::size_t nextParam = 0;
    std::int64_t frame = 0;
    std::vector<std::int64_t>& at = m.positionFrames;
    std::vector<platform::TimeInfo>& positions = m.positions;
    std::vector<RawEvent>& events = m.events;
    while (frame < job.frames) {
        // Control ports hold one value a run, so a run ends where a parameter changes.
        while (nextParam < params.size() && params[nextParam].frame <= frame) {
            // Changes that share a frame are applied in job order, so the last one for a symbol
            // wins.
            setControl(params[nextParam].symbol, params[nextParam].value);
            ++nextParam;
        }
        std::int64_t n = std::min<std::int64_t>(block, job.frames - frame);
        // With blocks of 512 and a change at 700, the runs are 0 to 512, 512 to 700 and 700 to
        // 1212. The remaining changes all lie after this frame, so n stays above zero.
        if (nextParam < params.size())
            n = std::min(n, params[nextParam].frame - frame);
        const std::int64_t end = frame + n;

        at.clear();
        positions.clear();
        events.clear();
        // Positions go at the start and where the script changes, as hosts send them.
        if (frame == 0)
            at.push_back(0);
        // A change at frame 0 is left out, because the position pushed above already covers it.
        for (const auto& change : job.script.changes())
            if (change.frame > 0 && change.frame >= frame && change.frame < end)
                at.push_back(change.frame);
        // Done in full before any event is made, since the events keep pointers to these elements
        // and a later push_back could move them.
        for (std::int64_t f : at)
            positions.push_back(job.script.at(f));
        std::size_t p = 0;
        for (; nextMidi < midi.size() && midi[nextMidi].frame < end; ++nextMidi) {
            // A message dated before this block, such as one with a negative frame, is sent at its
            // start. Messages at or after job.frames are not sent.
            const std::int64_t f = std::max(midi[nextMidi].frame, frame);
            // A position goes ahead of MIDI on the same frame, so the plug-in knows the transport
            // before it gets the note.
            for (; p < at.size() && at[p] <= f; ++p)
                events.push_back({std::uint32_t(at[p] - frame), {}, &positions[p]});
            const platform::MidiMessage& msg = midi[nextMidi].message;
            const int length = std::max(platform::midiMessageLength(msg.status), 1);
            std::vector<std::uint8_t> bytes = {msg.status, msg.data1, msg.data2};
            // Cuts off data bytes that the message does not have, so that a two-byte message is
            // not sent with a third.
            bytes.resize(std::size_t(length));
            events.push_back({std::uint32_t(f - frame), bytes, nullptr});
        }
        // Positions after the last MIDI message of the block, or all of them if it has none.
        for (; p < at.size(); ++p)
            events.push_back({std::uint32_t(at[p] - frame), {}, &positions[p]});
        if (!runBlock(int(n), events, out, frame)) {
            message = out.failure();
            return false;
        }
        frame = end;
    }
    return true;
}

namespace {

// Called by lilv for a port's value while it builds a state. Control inputs alone are given; for
// other symbols the null result with size and type 0 means no value.
const void* portValue(const char* symbol, void* userData, std::uint32_t* size, std::uint32_t* type)
{
    auto* impl = static_cast<Lv2Host::Impl*>(userData);
    for (Port& port : impl->ports)
        if (port.kind == PortKind::ControlIn && port.symbol == symbol) {
            *size = sizeof(float);
            *type = impl->id(LV2_ATOM__Float);
            return &port.value;
        }
    *size = 0;
    *type = 0;
    return nullptr;
}

// The counterpart of portValue, called by lilv on restore. A value that is not a Float, or whose
// symbol names no control input, is ignored without an error.
void setPortValue(const char* symbol, void* userData, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto* impl = static_cast<Lv2Host::Impl*>(userData);
    if (type != impl->id(LV2_ATOM__Float) || size != sizeof(float))
        return;
    // Copied by bytes, as the untyped pointer promises no alignment for a float.
    if (Port* port = impl->portBySymbol(symbol); port != nullptr && port->kind == PortKind::ControlIn)
        std::memcpy(&port->value, value, sizeof(float));
}

// What lilv writes into a state folder: a folder holding these and nothing else is a state saved
// before, which a save replaces whole.
const std::vector<std::filesystem::path> kStateFiles = {"state.ttl", "manifest.ttl"};

}  // namespace

// Asks whether a save could go ahead, without opening anything or needing an instance. It passes
// the same file list as saveState, so both judge the folder by one rule.
bool Lv2Host::canSaveState(const std::string& folder, std::string& message)
{
    platform::AtomicFolder saved(folder, kStateFiles);
    if (saved.check())
        return true;
    message = "cannot save the state: " + saved.failure();
    return false;
}

bool Lv2Host::saveState(const std::string& folder, std::string& message)
{
    Impl& m = *impl_;
    if (m.instance == nullptr) {
        message = "no plug-in instance";
        return false;
    }
    // A plug-in may log an error during the save while lilv still returns a state, so the count is
    // compared as well as the pointer. A warning counts too.
    const std::size_t before = m.errorCount();
    LilvState* state = lilv_state_new_from_instance(m.plugin, m.instance, &m.map, nullptr, nullptr, nullptr,
                                                    nullptr, portValue, &m,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, m.features);
    if (state == nullptr || m.errorCount() != before) {
        message = "the plug-in could not save its state";
        if (m.errorCount() != before)
            message += ": " + m.lastError();
        lilv_state_free(state);
        return false;
    }
    // lilv opens its files by name, following whatever stands there: it writes into a fresh folder
    // of ours, which then replaces the target whole.
    platform::AtomicFolder saved(folder, kStateFiles);
    if (!saved.open()) {
        lilv_state_free(state);
        message = "cannot save the state: " + saved.failure();
        return false;
    }
    const std::filesystem::path made = saved.temporaryPath();
    const int result = lilv_state_save(m.world, &m.map, &m.unmap, state, nullptr, made.c_str(), kStateFiles[0].c_str());
    lilv_state_free(state);
    // lilv checks none of its writes (a full disk cuts a file short): both are read back.
    std::string notWhole;
    // The files are read back while still in the temporary folder, so a damaged save is found
    // before the target is replaced.
    if (result != 0 || !wholeTurtleFile(made / kStateFiles[0], notWhole) ||
        !wholeTurtleFile(made / kStateFiles[1], notWhole)) {
        message = "cannot write the state into " + folder;
        return false;
    }
    // The last step: until here the new state exists in the temporary folder alone.
    if (!saved.commit()) {
        message = "cannot save the state: " + saved.failure();
        return false;
    }
    return true;
}

// Checks the file from the cheapest test to the dearest, existence, size, then whole Turtle,
// before lilv parses it and the plug-in is touched.
bool Lv2Host::restoreState(const std::string& file, std::string& message)
{
    Impl& m = *impl_;
    if (m.instance == nullptr) {
        message = "no plug-in instance";
        return false;
    }
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(file, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        message = "no state file at " + file;
        return false;
    }
    // If the size cannot be read, this limit is passed over and the Turtle check below decides.
    if (const std::uintmax_t bytes = std::filesystem::file_size(path, error); !error && bytes > kMostStateFileBytes) {
        message = "the state file " + file + " holds " + std::to_string(bytes) + " bytes, more than kmhost restores (" +
                  std::to_string(kMostStateFileBytes) + ")";
        return false;
    }
    if (!wholeTurtleFile(path, message))
        return false;
    LilvState* state = lilv_state_new_from_file(m.world, &m.map, nullptr, path.c_str());
    if (state == nullptr) {
        message = "cannot read the state file " + file;
        return false;
    }
    // Taken after the file is parsed, so that the comparison covers the restore itself.
    const std::size_t before = m.errorCount();
    // Port values come back through setPortValue and the rest through the plug-in's own state
    // interface. A failure found afterwards does not roll back what was already set.
    lilv_state_restore(state, m.instance, setPortValue, &m, 0, m.features);
    lilv_state_free(state);
    if (m.errorCount() != before) {
        message = m.lastError();
        return false;
    }
    return true;
}

}  // namespace kmhost
