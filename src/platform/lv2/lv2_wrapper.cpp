#include "platform/lv2/lv2_wrapper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <lv2/atom/util.h>
#include <lv2/core/lv2_util.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "platform/lv2/lv2_ports.h"
#include "platform/lv2/lv2_time.h"
#include "platform/lv2/lv2_turtle.h"
#include "platform/lv2/lv2_urids.h"
#include "platform/plugin/ui_thread.h"

namespace platform {

namespace {

// A state chunk beyond this is refused rather than copied.
constexpr std::uint32_t kMaxStateBytes = std::uint32_t(std::numeric_limits<int>::max());
constexpr std::size_t kMaxMidiInPerRun = 1024;
constexpr std::int64_t kMaxBlockFrames = 1 << 20;
// What a plug-in prepares for when the host announces no largest block.
constexpr int kUnannouncedMaxBlock = 4096;

// The largest block an option announces: bufsz:maxBlockLength as an Int or a Long, at least 1.
// False for any other option or value.
bool maxBlockOf(const LV2_Options_Option& option, const Lv2Urids& urids, int& frames)
{
    if (option.key != urids.maxBlockLength || option.value == nullptr)
        return false;
    std::int64_t value = 0;
    if (option.type == urids.atomInt && option.size >= sizeof(std::int32_t))
        value = *static_cast<const std::int32_t*>(option.value);
    else if (option.type == urids.atomLong && option.size >= sizeof(std::int64_t))
        value = *static_cast<const std::int64_t*>(option.value);
    else
        return false;
    if (value < 1)
        return false;
    frames = int(std::min<std::int64_t>(value, kMaxBlockFrames));
    return true;
}

float readinessPortValue(Readiness readiness)
{
    switch (readiness) {
    case Readiness::Preparing: return kLv2Preparing;
    case Readiness::Unable: return kLv2Unable;
    case Readiness::Ready: break;
    }
    return kLv2Ready;
}

// The host link only carries the readiness: LV2 hosts learn parameter values from the control
// output ports, which run() fills.
class Lv2Instance : private HostLink {
public:
    Lv2Instance(std::unique_ptr<Plugin> plugin, const LV2_URID_Map& map, const LV2_Log_Log* log)
        : plugin_(std::move(plugin)), layout_(lv2PortLayout(plugin_->config())), log_(log)
    {
        urids_.map(map);
        stateKey_ = map.map(map.handle, lv2StateKey(plugin_->config()).c_str());
        ports_.assign(std::size_t(layout_.count), nullptr);
        // Until a state is restored, the host's moves are measured from the ports' defaults: a
        // value it set before the first block is a move (decision D60).
        for (int i = 0; i < layout_.params; ++i)
            lastParamPort_.push_back(float(plugin_->param(i)->spec().defaultValue));
        auto lock = plugin_->lockUi();
        plugin_->setHostLink(this);
        readinessChanged(plugin_->readiness(), plugin_->readinessReason());
    }

    ~Lv2Instance()
    {
        ui_.stop();
        if (active_)
            plugin_->SetAudioActive(false);
        plugin_->setHostLink(nullptr);
    }

    Plugin& plugin() { return *plugin_; }
    HostLink& hostLink() { return *this; }
    const Lv2Urids& urids() const { return urids_; }
    LV2_URID stateKey() const { return stateKey_; }

    bool startUi() { return ui_.start(*plugin_); }
    // How the host counts until its positions show it (before the first run).
    void countAs(Lv2Reading first) { transport_ = Lv2Transport(first); }

    void connect(std::uint32_t port, void* data)
    {
        if (port < ports_.size())
            ports_[port] = data;
    }

    void activate()
    {
        plugin_->ResetAudio();
        plugin_->SetAudioActive(true);
        active_ = true;
    }

    void deactivate()
    {
        plugin_->SetAudioActive(false);
        active_ = false;
    }

    void run(std::uint32_t frameCount);

    // The host's largest block, at instantiation or changed later through the options interface
    // (never while run() runs, and free to allocate): an active plug-in prepares for it at once.
    void setMaxBlock(int frames)
    {
        const bool changed = frames != plugin_->maxBlockSize();
        plugin_->setMaxBlockSize(frames);
        maxBlockOption_ = std::int32_t(plugin_->maxBlockSize());
        if (changed && active_)
            plugin_->ResetAudio();
    }
    const std::int32_t* maxBlockOption() const { return &maxBlockOption_; }

    // A state was read: the ports the host sets beside it (before or after) are its baseline.
    // A state of port values only: those values are the host's.
    void stateRestored(bool chunkRead) { portsNext_.store(chunkRead ? PortsNext::Baseline : PortsNext::Apply); }

    void logError(const char* text) const { log(urids_.logError, text); }

private:
    void log(LV2_URID type, const char* text) const
    {
        if (log_ != nullptr)
            log_->printf(log_->handle, type, "%s: %s\n", plugin_->config().pluginName.c_str(), text);
        else
            std::fprintf(stderr, "%s: %s\n", plugin_->config().pluginName.c_str(), text);
    }
    void logNote(const char* text) const { log(urids_.logNote, text); }

    void beginEdit(int) override {}
    void setNormalized(int, double) override {}
    void endEdit(int) override {}
    void noteNamesChanged() override {}
    // Why the plug-in cannot play goes to the host's log, for the host to tell its user.
    void readinessChanged(Readiness readiness, const std::string& reason) override
    {
        if (readiness == Readiness::Unable && !reason.empty())
            logNote(reason.c_str());
    }

    float* audioOut(int channel) const
    {
        return static_cast<float*>(ports_[std::size_t(layout_.firstAudioOutput + channel)]);
    }
    const float* control(int port) const
    {
        return port < 0 ? nullptr : static_cast<const float*>(ports_[std::size_t(port)]);
    }
    void readControls();
    void renderSegment(std::uint32_t start, std::uint32_t end);
    void renderPiece(std::uint32_t start, std::uint32_t end);
    void writeMidiOut(std::uint32_t start, int frames);

    struct QueuedMidi {
        std::uint32_t frame;
        MidiMessage message;
    };

    std::unique_ptr<Plugin> plugin_;
    Lv2PortLayout layout_;
    const LV2_Log_Log* log_;
    Lv2Urids urids_;
    LV2_URID stateKey_ = 0;
    std::vector<void*> ports_;
    // What the next run does with the parameter ports: the values they hold after a restore are
    // where the host's moves are measured from, never a move themselves.
    enum class PortsNext { Move, Baseline, Apply };
    std::atomic<PortsNext> portsNext_{PortsNext::Move};
    std::vector<float> lastParamPort_;
    Lv2Transport transport_;
    std::array<QueuedMidi, kMaxMidiInPerRun> midiIn_{};
    std::size_t midiInCount_ = 0;
    std::uint32_t runFrames_ = 0;
    LV2_Atom_Sequence* midiOutSeq_ = nullptr;
    std::uint32_t midiOutCapacity_ = 0;
    UiThread ui_;
    bool active_ = false;
    std::int32_t maxBlockOption_ = 0;
};

void Lv2Instance::readControls()
{
    // A control port counts as host automation only when its value moved: the plug-in's own
    // changes of a parameter (and the values a state brought) must not be undone by a port that
    // still holds the older value.
    const PortsNext mode = portsNext_.exchange(PortsNext::Move);
    for (int i = 0; i < layout_.params; ++i) {
        const float* port = control(layout_.firstParam + i);
        if (port == nullptr)
            continue;
        const float value = *port;
        float& last = lastParamPort_[std::size_t(i)];
        if (std::isnan(value) || (mode == PortsNext::Move && value == last))
            continue;
        last = value;
        if (mode != PortsNext::Baseline && float(plugin_->param(i)->value()) != value)  // ports hold floats
            plugin_->automateParameter(i, double(value), 0);
    }
    if (const float* enabled = control(layout_.enabled))
        plugin_->setBypassed(*enabled <= 0.0f);
    if (const float* freeWheeling = control(layout_.freeWheeling))
        plugin_->setOffline(*freeWheeling > 0.0f);
}

// Appends one MIDI event when it fits whole, its padding included. (lv2_atom_sequence_append_event
// leaves the padding out of its check: with a capacity that is no multiple of 8 the sequence grows
// past it, and the next check, wrapping round, lets events through beyond the host's buffer.)
bool appendMidiEvent(LV2_Atom_Sequence& sequence, std::uint32_t capacity, std::int64_t frame, LV2_URID type,
                     const MidiMessage& message)
{
    const auto length = std::uint32_t(midiMessageLength(message.status));
    const std::uint32_t padded = lv2_atom_pad_size(std::uint32_t(sizeof(LV2_Atom_Event)) + length);
    if (sequence.atom.size > capacity || capacity - sequence.atom.size < padded)
        return false;
    LV2_Atom_Event* event = lv2_atom_sequence_end(&sequence.body, sequence.atom.size);
    event->time.frames = frame;
    event->body.type = type;
    event->body.size = length;
    const std::uint8_t bytes[3] = {message.status, message.data1, message.data2};
    std::memcpy(event + 1, bytes, length);
    sequence.atom.size += padded;
    return true;
}

void Lv2Instance::writeMidiOut(std::uint32_t start, int frames)
{
    MidiOutList& sent = plugin_->midiOut();
    sent.sortInto(frames);  // inside the part, in time order
    if (midiOutSeq_ == nullptr)
        return;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (!appendMidiEvent(*midiOutSeq_, midiOutCapacity_, std::int64_t(start) + sent[i].offset, urids_.midiEvent,
                             sent[i])) {
            sent.countDropped(sent.size() - i);  // the host's buffer is full: the latest messages go
            break;
        }
    }
}

void Lv2Instance::renderSegment(std::uint32_t start, std::uint32_t end)
{
    // A host may run longer blocks than it announced (or than the plug-in assumed when it announced
    // none): the plug-in never gets more at once than it prepared for. While the host's pace moves
    // (a ramp), shorter pieces each take the pace where they start.
    const auto piece = std::uint32_t(std::max(std::min(plugin_->maxBlockSize(), transport_.steadyFrames()), 1));
    do {
        const std::uint32_t to = end - start > piece ? start + piece : end;
        renderPiece(start, to);
        start = to;
    } while (start < end);
}

void Lv2Instance::renderPiece(std::uint32_t start, std::uint32_t end)
{
    const int frames = int(end - start);
    plugin_->midiOut().clear();  // what the plug-in sends from here on belongs to this part
    // Messages of this part go in now; one at the very frame where the part ends waits for
    // the next part (the last part of a run takes everything).
    std::size_t kept = 0;
    for (std::size_t i = 0; i < midiInCount_; ++i) {
        const QueuedMidi& queued = midiIn_[i];
        if (queued.frame >= end && end < runFrames_) {
            midiIn_[kept++] = queued;
            continue;
        }
        MidiMessage message = queued.message;
        message.offset = std::clamp(int(queued.frame) - int(start), 0, std::max(frames - 1, 0));
        plugin_->ReceiveMidi(message);
    }
    midiInCount_ = kept;

    plugin_->setTimeInfo(transport_.now(plugin_->sampleRate()));
    std::array<float*, 2> outputs{};
    for (int c = 0; c < std::min(layout_.audioOutputs, 2); ++c)
        outputs[std::size_t(c)] = audioOut(c) + start;
    plugin_->RenderBlock(outputs.data(), frames);
    writeMidiOut(start, frames);
    plugin_->midiOut().clear();
    transport_.advance(frames);
}

void Lv2Instance::run(std::uint32_t frameCount)
{
    for (int c = 0; c < layout_.audioOutputs; ++c)
        if (audioOut(c) == nullptr)
            return;  // nowhere to write: a host that runs without connecting its outputs
    readControls();
    runFrames_ = frameCount;

    midiOutSeq_ = layout_.midiOutput >= 0
                      ? static_cast<LV2_Atom_Sequence*>(ports_[std::size_t(layout_.midiOutput)])
                      : nullptr;
    if (midiOutSeq_ != nullptr && midiOutSeq_->atom.size < sizeof(LV2_Atom_Sequence_Body))
        midiOutSeq_ = nullptr;  // no room even for an empty sequence
    if (midiOutSeq_ != nullptr) {
        midiOutCapacity_ = midiOutSeq_->atom.size;
        lv2_atom_sequence_clear(midiOutSeq_);
        midiOutSeq_->atom.type = urids_.atomSequence;
        midiOutSeq_->body.unit = 0;
        midiOutSeq_->body.pad = 0;
    }

    transport_.cycleBegins();
    // The block is cut where a new transport position arrives, so that every part starts
    // with the time info the host meant.
    std::uint32_t cursor = 0;
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(ports_[std::size_t(layout_.control)]);
    if (sequence != nullptr && sequence->atom.size >= sizeof(LV2_Atom_Sequence_Body)) {
        LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
        {
            const std::int64_t time = event->time.frames;
            const std::uint32_t frame =
                std::uint32_t(std::clamp<std::int64_t>(time, cursor, std::int64_t(frameCount)));
            if (event->body.type == urids_.midiEvent) {
                MidiMessage message;
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
                if (midiInCount_ < midiIn_.size() && midiMessageFromBytes(bytes, event->body.size, 0, message))
                    midiIn_[midiInCount_++] = {frame, message};
            } else if (event->body.type == urids_.atomObject || event->body.type == urids_.atomBlank) {
                Lv2Position position;
                if (!readLv2Position(reinterpret_cast<const LV2_Atom_Object*>(&event->body), urids_, position))
                    continue;
                if (frame > cursor && frame < frameCount) {
                    renderSegment(cursor, frame);
                    cursor = frame;
                }
                transport_.receive(position, plugin_->sampleRate());
            }
        }
    }
    if (cursor < frameCount || frameCount == 0)
        renderSegment(cursor, frameCount);
    if (layout_.ready >= 0 && ports_[std::size_t(layout_.ready)] != nullptr)
        *static_cast<float*>(ports_[std::size_t(layout_.ready)]) = readinessPortValue(plugin_->readiness());
    for (int i = 0; i < layout_.params; ++i)
        if (void* port = ports_[std::size_t(layout_.firstParamOutput + i)]; port != nullptr)
            *static_cast<float*>(port) = float(plugin_->param(i)->value());
}

// ---- LV2 entry points -------------------------------------------------------------------

const Lv2Entry* gEntry = nullptr;

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    LV2_URID_Map* map = nullptr;
    LV2_Log_Log* log = nullptr;
    LV2_Options_Option* options = nullptr;
    lv2_features_query(features, LV2_URID__map, &map, true, LV2_LOG__log, &log, false, LV2_OPTIONS__options,
                       &options, false, nullptr);
    if (map == nullptr || gEntry == nullptr) {
        std::fprintf(stderr, "LV2 plug-in: the host offers no %s; cannot start\n", LV2_URID__map);
        return nullptr;
    }

    std::unique_ptr<Lv2Instance> instance;
    try {
        instance = std::make_unique<Lv2Instance>(gEntry->create(), *map, log);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "LV2 plug-in: could not be created: %s\n", e.what());
        return nullptr;
    }
    Plugin& plugin = instance->plugin();
    if (plugin.config().outputChannels() != 2) {
        instance->logError("only plug-ins with two output channels run as LV2 instruments here");
        return nullptr;
    }
    plugin.setHostInfo(ApiKind::Lv2, "", 0);
    instance->countAs(hostsCount(features));
    const double rate = plugin.setSampleRate(sampleRate);
    if (rate != sampleRate) {
        char text[160];
        std::snprintf(text, sizeof text, "sample rate %.1f Hz is out of range; running at %.1f Hz",
                      sampleRate, rate);
        instance->logError(text);
    }
    int maxBlock = kUnannouncedMaxBlock;
    for (int i = 0; options != nullptr && options[i].key != 0; ++i)
        maxBlockOf(options[i], instance->urids(), maxBlock);
    instance->setMaxBlock(maxBlock);
    if (!instance->startUi()) {
        instance->logError("cannot start its user-interface thread");
        return nullptr;
    }
    return instance.release();
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* data)
{
    static_cast<Lv2Instance*>(handle)->connect(port, data);
}

void activate(LV2_Handle handle) { static_cast<Lv2Instance*>(handle)->activate(); }
void deactivate(LV2_Handle handle) { static_cast<Lv2Instance*>(handle)->deactivate(); }
void run(LV2_Handle handle, std::uint32_t frames) { static_cast<Lv2Instance*>(handle)->run(frames); }
void cleanup(LV2_Handle handle) { delete static_cast<Lv2Instance*>(handle); }

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store,
                           LV2_State_Handle stateHandle, std::uint32_t, const LV2_Feature* const*)
{
    auto* instance = static_cast<Lv2Instance*>(handle);
    ByteChunk chunk;
    {
        auto lock = instance->plugin().lockUi();
        if (!instance->plugin().WriteState(chunk)) {
            instance->logError("could not write its state");
            return LV2_STATE_ERR_UNKNOWN;
        }
    }
    if (chunk.size() > kMaxStateBytes) {
        instance->logError("state too large to save");
        return LV2_STATE_ERR_UNKNOWN;
    }
    return store(stateHandle, instance->stateKey(), chunk.data(), chunk.size(),
                 instance->urids().atomChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle stateHandle, std::uint32_t, const LV2_Feature* const*)
{
    auto* instance = static_cast<Lv2Instance*>(handle);
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(stateHandle, instance->stateKey(), &size, &type, &flags);
    if (data == nullptr) {
        instance->stateRestored(false);
        return LV2_STATE_SUCCESS;  // a state of port values only (a host's default): nothing to read
    }
    if (type != instance->urids().atomChunk) {
        instance->logError("the saved state is not a byte chunk; state not restored");
        return LV2_STATE_ERR_BAD_TYPE;
    }
    const std::size_t most = std::min<std::size_t>(instance->plugin().config().maxStateBytes, kMaxStateBytes);
    if (size > most) {
        const std::string text = "the saved state (" + std::to_string(size) + " bytes) is larger than any this plug-in writes (" +
                                 std::to_string(most) + " bytes); state not restored";
        instance->logError(text.c_str());
        return LV2_STATE_ERR_UNKNOWN;
    }
    const ByteChunk chunk(data, size);
    auto lock = instance->plugin().lockUi();
    if (instance->plugin().ReadState(chunk, 0) < 0) {
        instance->logError("the saved state could not be read; state not restored");
        return LV2_STATE_ERR_UNKNOWN;
    }
    instance->stateRestored(true);
    return LV2_STATE_SUCCESS;
}

// The options interface: a host tells of a new largest block (the one option the plug-in takes).
std::uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options)
{
    auto* instance = static_cast<Lv2Instance*>(handle);
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (LV2_Options_Option* o = options; o != nullptr && o->key != 0; ++o) {
        if (o->key != instance->urids().maxBlockLength) {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        o->size = sizeof(std::int32_t);
        o->type = instance->urids().atomInt;
        o->value = instance->maxBlockOption();
    }
    return status;
}

std::uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options)
{
    auto* instance = static_cast<Lv2Instance*>(handle);
    std::uint32_t status = LV2_OPTIONS_SUCCESS;
    for (const LV2_Options_Option* o = options; o != nullptr && o->key != 0; ++o) {
        int frames = 0;
        if (o->key != instance->urids().maxBlockLength)
            status |= LV2_OPTIONS_ERR_BAD_KEY;
        else if (!maxBlockOf(*o, instance->urids(), frames))
            status |= LV2_OPTIONS_ERR_BAD_VALUE;
        else
            instance->setMaxBlock(frames);
    }
    return status;
}

const void* extensionData(const char* uri)
{
    static const LV2_State_Interface state{saveState, restoreState};
    static const LV2_Options_Interface options{getOptions, setOptions};
    if (std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &options;
    return nullptr;
}

}  // namespace

const LV2_Descriptor* lv2Descriptor(std::uint32_t index, const Lv2Entry& entry)
{
    static const std::string uri = entry.config().lv2Uri;
    static const LV2_Descriptor descriptor{uri.c_str(), instantiate, connectPort, activate,
                                           run,         deactivate,  cleanup,     extensionData};
    gEntry = &entry;
    return index == 0 ? &descriptor : nullptr;
}

Plugin* lv2PluginOf(LV2_Handle handle)
{
    return handle == nullptr ? nullptr : &static_cast<Lv2Instance*>(handle)->plugin();
}

HostLink* lv2HostLinkOf(LV2_Handle handle)
{
    return handle == nullptr ? nullptr : &static_cast<Lv2Instance*>(handle)->hostLink();
}

std::string lv2StateKey(const PluginConfig& config) { return config.lv2Uri + "#state"; }

int lv2WriteBundleTurtle(const Lv2Entry& entry, const char* bundle, const char* binary)
{
    if (bundle == nullptr || binary == nullptr) {
        std::fprintf(stderr, "LV2 bundle: no folder or binary name given\n");
        return 1;
    }
    const PluginConfig config = entry.config();
    std::string stem = binary;
    if (stem.size() > 3 && stem.compare(stem.size() - 3, 3, ".so") == 0)
        stem.resize(stem.size() - 3);
    std::string message;
    if (!writeLv2Turtle(config, {binary, stem + ".ttl", entry.hasEditor}, bundle, message)) {
        std::fprintf(stderr, "LV2 bundle: %s\n", message.c_str());
        return 1;
    }
    return 0;
}

}  // namespace platform
