/*
 * A small instrument that plays a decaying click for each note-on it renders, echoes incoming
 * notes, sends a note on the transport's beats, and records what the host does so tests can check
 * it. Blocks, parameter changes and MIDI are stamped with absolute frames counted by rendered_,
 * which moves on only at the end of RenderBlock. ReceiveMidi must run before the block its offsets
 * refer to. User-interface calls go through enterUi and leaveUi, which detect overlaps and calls
 * on the audio thread.
 */
#include "click_synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kmtest {

namespace {

constexpr char kStateMagic[4] = {'K', 'C', 'L', 'K'};
// ReadState accepts this version alone, so a change to the layout needs a new number.
constexpr std::int32_t kStateVersion = 1;
// Records are reserved up front: the audio side must not allocate.
constexpr std::size_t kRecordCapacity = 1 << 15;

template <typename T>
void record(std::vector<T>& list, const T& item)
{
    // A full list drops the item, since growing it would allocate.
    if (list.size() < list.capacity())
        list.push_back(item);
}

}  // namespace

platform::PluginConfig ClickSynth::makeConfig()
{
    platform::PluginConfig config;
    config.pluginName = "Click Synth";
    config.productName = "Click Synth";
    config.makerName = "Kestomar tests";
    config.version = platform::packVersion(1, 2, 3);
    config.uniqueId = platform::fourCharCode("KmCk");
    config.makerId = platform::fourCharCode("KmTs");
    config.channelIo = "0-2";
    config.midiIn = true;
    config.midiOut = true;
    config.lv2Uri = kUri;
    // An editor that scales between the instrument's limits.
    config.editorWidth = 1280, config.editorHeight = 760;
    config.minEditorWidth = 1180, config.minEditorHeight = 760;
    config.maxEditorWidth = 2360, config.maxEditorHeight = 1520;
    // The order must match kLevel and kOutput, which param() takes as indices.
    config.params = {platform::ParamSpec::makeDouble("Level", 0.8, 0.0, 1.0, 0.01, "%"),
                     platform::ParamSpec::makeBool("Output", true, "", "Off", "On")};
    return config;
}

ClickSynth::ClickSynth() : platform::Plugin(makeConfig())
{
    blocks_.reserve(kRecordCapacity);
    params_.reserve(kRecordCapacity);
    midiIn_.reserve(kRecordCapacity);
    timer_ = platform::Timer::create(*this, [this](platform::Timer&) {
        enterUi();
        ++ticks_;
        leaveUi();
    }, kTimerMs);
}

// Drops the timer while the members its callback touches still exist.
ClickSynth::~ClickSynth() { timer_.reset(); }

void ClickSynth::enterUi()
{
    // This detects and does not lock: finding the flag already set means another call is still
    // inside, which is counted, and both carry on.
    if (inUi_.exchange(true))
        ++overlaps_;
    if (std::this_thread::get_id() == audioThread_.load())
        uiOnAudio_ = true;
    // Long enough that an overlapping call would be caught in the act.
    std::this_thread::yield();
}

void ClickSynth::leaveUi() { inUi_ = false; }

void ClickSynth::HostIdle()
{
    enterUi();
    ++idles_;
    leaveUi();
}

bool ClickSynth::WriteState(platform::ByteChunk& chunk)
{
    // ReadState takes the fields back in this same order: mark, version, level, output, then the
    // text with its length in front.
    chunk.putBytes(kStateMagic, sizeof kStateMagic);
    chunk.put(kStateVersion);
    chunk.put(param(kLevel)->value());
    chunk.put(param(kOutput)->value());
    return chunk.putString(stateText_);
}

// Returns the position after the state, or -1. Nothing is stored until all fields have been read,
// so a refused chunk leaves the parameters and text as they were.
int ClickSynth::ReadState(const platform::ByteChunk& chunk, int start)
{
    char magic[4];
    std::int32_t version = 0;
    double level = 0.0, output = 0.0;
    std::int32_t length = 0;
    int pos = chunk.getBytes(magic, sizeof magic, start);
    if (pos < 0 || std::memcmp(magic, kStateMagic, sizeof magic) != 0)
        return -1;
    if ((pos = chunk.get(version, pos)) < 0 || version != kStateVersion)
        return -1;
    // The length is checked against the bytes left before the string is made: with 28 of 40 bytes
    // read, 13 is refused. The test for a negative length must come before the cast, which would
    // turn it into a huge size.
    if ((pos = chunk.get(level, pos)) < 0 || (pos = chunk.get(output, pos)) < 0 ||
        (pos = chunk.get(length, pos)) < 0 || length < 0 || std::size_t(length) > chunk.size() - std::size_t(pos))
        return -1;
    std::string text(std::size_t(length), '\0');
    if ((pos = chunk.getBytes(text.data(), text.size(), pos)) < 0)
        return -1;
    param(kLevel)->set(level);
    param(kOutput)->set(output);
    stateText_ = std::move(text);
    return pos;
}

void ClickSynth::ParameterChanged(int index, Source source, int sampleOffset)
{
    // A change from the editor comes on the user-interface thread: the records belong to the audio side.
    if (source == Source::UI) {
        ++uiChanges_;
        return;
    }
    // A negative offset counts as the start of the block.
    record(params_, ParamSeen{rendered_ + std::max(sampleOffset, 0), index, param(index)->value(), source});
}

bool ClickSynth::NoteName(int note, char* text)
{
    if (text == nullptr)
        return false;
    // An unnamed note leaves an empty string; the buffer needs room for five bytes, "Beat" and its
    // terminator.
    text[0] = '\0';
    if (note != kBeatNote && note != kBarNote)
        return false;
    std::strcpy(text, note == kBarNote ? "Bar" : "Beat");
    return true;
}

void ClickSynth::ResetAudio()
{
    ++resets_;
    // Cuts off a sounding click. rendered_ is left running, so records from before and after a
    // reset share one timeline.
    clickLeft_ = 0;
}

void ClickSynth::ReceiveMidi(const platform::MidiMessage& message)
{
    record(midiIn_, MidiSeen{rendered_ + message.offset, message});
    const int kind = message.status & 0xF0;
    // Echoes go out with the channel bits removed, so 0x93 comes back as 0x90; the beat notes use
    // 0x99 and stay distinguishable.
    if (kind == 0x90 || kind == 0x80)
        SendMidi({message.offset, std::uint8_t(kind), message.data1, message.data2});
}

void ClickSynth::RenderBlock(float* const* outputs, int frames)
{
    // Stored on each block, so enterUi compares with the thread that rendered last.
    audioThread_ = std::this_thread::get_id();
    const platform::TimeInfo& time = timeInfo();
    record(blocks_, BlockSeen{rendered_, frames, time, sampleRate(), isOffline()});

    // Clicks start at the note-ons that arrived for this block; a block of no frames takes
    // its notes and starts nothing.
    const float level = float(param(kLevel)->value());
    const bool on = param(kOutput)->boolValue();
    std::size_t nextNote = firstNewNote_;
    firstNewNote_ = midiIn_.size();
    for (int f = 0; f < frames; ++f) {
        // Relies on notes arriving in frame order, as the scan stops at the first one that lies
        // ahead.
        for (; nextNote < midiIn_.size() && midiIn_[nextNote].frame <= rendered_ + f; ++nextNote) {
            const platform::MidiMessage& m = midiIn_[nextNote].message;
            // A note-on with velocity 0 is a note-off by MIDI convention and starts no click. A
            // new note restarts one still sounding.
            if ((m.status & 0xF0) == 0x90 && m.data2 > 0) {
                clickLeft_ = kClickFrames;
                clickGain_ = float(m.data2) / 127.0f;
            }
        }
        float value = 0.0f;
        if (clickLeft_ > 0) {
            // Falls in a straight line from the full gain on the first frame to gain /
            // kClickFrames on the last.
            value = clickGain_ * float(clickLeft_) / float(kClickFrames);
            --clickLeft_;
        }
        value = on ? value * level : 0.0f;
        outputs[0][f] = value;
        outputs[1][f] = value;
    }

    // A note on every quarter note the running transport passes in this block.
    if (time.transportRunning && time.tempo > 0.0 && frames > 0) {
        // Quarter notes per frame: 120 bpm at 48000 Hz gives 1 / 24000.
        const double perFrame = time.tempo / 60.0 / sampleRate();
        const double end = time.ppqPosition + frames * perFrame;
        // The end is excluded, so a beat exactly there is left to the next block. From 3.9921875,
        // 512 such frames reach about 4.0135: beat 4 falls at offset 187 and, in 4/4, is a bar
        // note.
        for (double beat = std::ceil(time.ppqPosition); beat < end; beat += 1.0) {
            const int offset = std::clamp(int((beat - time.ppqPosition) / perFrame), 0, frames - 1);
            // A numerator of 0 is treated as 1, since a remainder by zero is undefined.
            const auto inBar = std::int64_t(beat) % std::max(time.numerator, 1);
            const std::uint8_t note = inBar == 0 ? kBarNote : kBeatNote;
            SendMidi({offset, 0x99, note, 100});
            SendMidi({offset, 0x89, note, 0});
        }
    }
    // Must come last: the block record and the note comparison above need the block's first frame.
    rendered_ += frames;
}

}  // namespace kmtest
