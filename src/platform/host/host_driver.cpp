/*
 * Drives a plug-in through one frame counter, which two render paths advance. process() cuts a
 * request into blocks, and each block takes the due events from the sorted queues, sets the time
 * info, renders into the driver's own buffers and stores the MIDI sent with absolute frames.
 * renderInto() writes straight into the caller's buffers and exchanges MIDI through queues
 * instead, leaving the timed events, the capture and the stored MIDI alone. Parameter edits come
 * back through the HostLink calls, which append them to a list.
 */
#include "platform/host/host_driver.h"

#include <algorithm>

namespace platform {

// The script can read setup_ here because setup_ is declared before it. It is built again below,
// once the plug-in has answered with the rate it really uses. Activation comes last, when rate,
// block size and buffers are settled.
HostDriver::HostDriver(std::unique_ptr<Plugin> plugin, Setup setup)
    : plugin_(std::move(plugin)), setup_(std::move(setup)), script_({}, setup_.sampleRate)
{
    plugin_->setHostInfo(setup_.api, setup_.hostName, setup_.hostVersion);
    plugin_->setHostLink(this);
    setup_.sampleRate = plugin_->setSampleRate(setup_.sampleRate);
    setup_.maxBlockSize = std::max(setup_.maxBlockSize, 1);
    plugin_->setMaxBlockSize(setup_.maxBlockSize);
    plugin_->setOffline(setup_.offline);
    for (auto& channel : out_)
        channel.assign(std::size_t(setup_.maxBlockSize), 0.0f);
    script_ = TransportScript({}, setup_.sampleRate);
    setActive(true);
}

HostDriver::~HostDriver()
{
    setActive(false);
    // The link goes before the members do: edits_ is destroyed ahead of plugin_, so an edit
    // reported while the plug-in is being destroyed would reach a dead list.
    plugin_->setHostLink(nullptr);
}

double HostDriver::setSampleRate(double sampleRate)
{
    setup_.sampleRate = plugin_->setSampleRate(sampleRate);
    plugin_->ResetAudio();
    return setup_.sampleRate;
}

void HostDriver::setMaxBlockSize(int frames)
{
    setup_.maxBlockSize = std::max(frames, 1);
    plugin_->setMaxBlockSize(setup_.maxBlockSize);
    for (auto& channel : out_)
        channel.assign(std::size_t(setup_.maxBlockSize), 0.0f);
    plugin_->ResetAudio();
}

void HostDriver::setActive(bool active)
{
    // Repeated calls change nothing, so the reset below happens only on a real switch to active,
    // just before the plug-in is told.
    if (active == active_)
        return;
    active_ = active;
    if (active)
        plugin_->ResetAudio();
    plugin_->SetAudioActive(active);
}

void HostDriver::setTransport(TransportScript script) { script_ = std::move(script); }

namespace {

// Queues stay in frame order (equal frames in the order they were queued), so a block only
// takes from their front.
template <typename T>
void insertByFrame(std::vector<T>& queue, const T& item)
{
    // upper_bound puts an equal frame behind those already there: a new 20 in {10, 20, 30} goes
    // between 20 and 30.
    const auto at = std::upper_bound(queue.begin(), queue.end(), item.frame,
                                     [](std::int64_t frame, const T& other) { return frame < other.frame; });
    queue.insert(at, item);
}

}  // namespace

void HostDriver::queueMidi(std::int64_t frame, std::uint8_t status, std::uint8_t data1,
                           std::uint8_t data2)
{
    insertByFrame(midiIn_, PendingMidi{frame, MidiMessage{0, status, data1, data2}});
}

void HostDriver::automate(std::int64_t frame, int index, double value)
{
    insertByFrame(automation_, PendingParam{frame, index, value});
}

// Turns absolute frames into offsets in the block. For a block from 1000 to 1512, an event at 1100
// gets offset 100, a late one at 900 gets 0, and one at 1512 stays queued for the next block. All
// due automation is handed over before any MIDI.
void HostDriver::deliverEvents(std::int64_t blockStart, std::int64_t blockEnd)
{
    // Automation and MIDI that fall before the block's end.
    std::size_t used = 0;
    for (; used < automation_.size() && automation_[used].frame < blockEnd; ++used) {
        const PendingParam& p = automation_[used];
        plugin_->automateParameter(p.index, p.value, int(std::max<std::int64_t>(p.frame - blockStart, 0)));
    }
    automation_.erase(automation_.begin(), automation_.begin() + std::ptrdiff_t(used));
    used = 0;
    for (; used < midiIn_.size() && midiIn_[used].frame < blockEnd; ++used) {
        MidiMessage message = midiIn_[used].message;
        message.offset = int(std::max<std::int64_t>(midiIn_[used].frame - blockStart, 0));
        plugin_->ReceiveMidi(message);
    }
    midiIn_.erase(midiIn_.begin(), midiIn_.begin() + std::ptrdiff_t(used));
}

// `frames` must not exceed the maximum block size, the length of the out_ buffers.
void HostDriver::renderBlock(int frames)
{
    plugin_->midiOut().clear();  // what the plug-in sends from here on belongs to this block
    // A block of no frames still takes the events that are due at its start.
    deliverEvents(frame_, frame_ + std::max(frames, 1));
    plugin_->setTimeInfo(script_.at(frame_));
    float* outputs[2] = {out_[0].data(), out_[1].data()};
    plugin_->RenderBlock(outputs, frames);
    MidiOutList& sent = plugin_->midiOut();
    // Comes before the loop below, which relies on offsets that lie in the block to form absolute
    // frames.
    sent.sortInto(frames);
    for (const MidiMessage& message : sent)
        midiOut_.push_back({frame_ + message.offset, message});
    sent.clear();
    if (capture_)
        for (int c = 0; c < 2; ++c)
            captured_[c].insert(captured_[c].end(), out_[c].begin(), out_[c].begin() + frames);
    frame_ += frames;
}

void HostDriver::process(int frames)
{
    if (frames <= 0) {
        renderBlock(0);
        return;
    }
    std::int64_t left = frames;
    while (left > 0) {
        std::int64_t n = std::min<std::int64_t>(left, setup_.maxBlockSize);
        const std::int64_t change = script_.nextChangeAfter(frame_);
        // With a maximum of 512, process(1000) from frame 0 and a change at 700 renders 512, 188
        // and 300 frames. The change must lie after frame_, or n would not be positive and the
        // loop could not advance.
        if (change > 0 && change < frame_ + n)
            n = change - frame_;
        renderBlock(int(n));
        left -= n;
    }
}

void HostDriver::renderInto(float* const* outputs, int frames, MidiQueue& in, MidiQueue& out)
{
    int done = 0;
    // The body runs at least once, so a call of 0 frames still hands over the waiting MIDI. Blocks
    // are cut by size only, not at transport changes: 1000 frames with a maximum of 512 become 512
    // and 488, each with the time info of its first frame.
    do {
        const int n = std::min(std::max(frames - done, 0), setup_.maxBlockSize);
        plugin_->midiOut().clear();
        MidiMessage message;
        while (in.pop(message)) {
            message.offset = 0;
            plugin_->ReceiveMidi(message);
        }
        plugin_->setTimeInfo(script_.at(frame_));
        float* const block[2] = {outputs[0] + done, outputs[1] + done};
        plugin_->RenderBlock(block, n);
        MidiOutList& sent = plugin_->midiOut();
        sent.sortInto(n);
        for (const MidiMessage& m : sent)
            out.push(m);
        sent.clear();
        frame_ += n;
        done += n;
    } while (done < frames);
}

std::vector<HostDriver::TimedMidi> HostDriver::takeMidiOut()
{
    std::vector<TimedMidi> taken;
    taken.swap(midiOut_);
    return taken;
}

bool HostDriver::saveState(ByteChunk& out)
{
    // The lock is held until the state is written, as it is for reading in restoreState().
    auto lock = plugin_->lockUi();
    return plugin_->WriteState(out);
}

bool HostDriver::restoreState(const ByteChunk& chunk, std::string& message)
{
    auto lock = plugin_->lockUi();
    if (plugin_->ReadState(chunk, 0) < 0) {
        message = "the plug-in did not accept the saved state";
        return false;
    }
    return true;
}

// Edits are kept in the order the plug-in reports them; kinds without a value store 0.0, and
// NoteNames has index -1 because it concerns no parameter.
void HostDriver::beginEdit(int index) { edits_.push_back({HostEdit::Kind::Begin, index, 0.0}); }
void HostDriver::setNormalized(int index, double normalized)
{
    edits_.push_back({HostEdit::Kind::Value, index, normalized});
}
void HostDriver::endEdit(int index) { edits_.push_back({HostEdit::Kind::End, index, 0.0}); }
void HostDriver::noteNamesChanged() { edits_.push_back({HostEdit::Kind::NoteNames, -1, 0.0}); }

}  // namespace platform
