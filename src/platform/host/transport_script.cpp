/*
 * Keeps a transport as a list of changes, each holding the full state from its frame on, and works
 * out the state at other frames from the last change before them. The list starts with an entry at
 * frame 0 and its frames strictly rise; addChange keeps it so, and the lookups rely on it.
 */
#include "platform/host/transport_script.h"

#include "platform/plugin/time_info.h"

namespace platform {

TransportScript::TransportScript(TimeInfo start, double sampleRate)
    : sampleRate_(clampSampleRate(sampleRate))
{
    if (start.transportRunning)
        start.pass = 1;
    changes_.push_back({0, start});
}

template <typename Edit>
bool TransportScript::addChange(std::int64_t frame, Edit edit)
{
    // The first entry lies at frame 0, so a change at 0 or before is refused too.
    if (frame <= changes_.back().frame)
        return false;
    // The edit starts from the state the transport would have reached here, so what it leaves
    // alone carries on.
    TimeInfo info = at(frame);
    edit(info);
    changes_.push_back({frame, info});
    return true;
}

bool TransportScript::stopAt(std::int64_t frame)
{
    return addChange(frame, [](TimeInfo& t) { t.transportRunning = false; });
}

bool TransportScript::startAt(std::int64_t frame)
{
    // A start where the transport last stopped goes on with its pass; one elsewhere, or the first,
    // begins another.
    const Change* stop = nullptr;
    for (std::size_t i = 1; i < changes_.size(); ++i)
        if (changes_[i - 1].info.transportRunning && !changes_[i].info.transportRunning)
            stop = &changes_[i];
    // Settled before addChange, whose push_back may move the entry `stop` points to. The positions
    // must match exactly: stopped at 4.0 in pass 1, a start at 4.0 stays in pass 1, while one
    // after a jump to 8.0 begins pass 2.
    const bool where = stop != nullptr && at(frame).ppqPosition == stop->info.ppqPosition;
    return addChange(frame, [where](TimeInfo& t) {
        t.pass += t.transportRunning || where ? 0 : 1;
        t.transportRunning = true;
    });
}

bool TransportScript::jumpAt(std::int64_t frame, double ppqPosition)
{
    return addChange(frame, [ppqPosition](TimeInfo& t) {
        t.ppqPosition = ppqPosition;
        t.pass += t.transportRunning ? 1 : 0;  // stopped, its start tells
    });
}

bool TransportScript::placeAt(std::int64_t frame, double ppqPosition)
{
    return addChange(frame, [ppqPosition](TimeInfo& t) { t.ppqPosition = ppqPosition; });
}

bool TransportScript::tempoAt(std::int64_t frame, double tempo)
{
    // A NaN tempo fails this comparison and is refused as well.
    return tempo > 0.0 && addChange(frame, [tempo](TimeInfo& t) { t.tempo = tempo; });
}

bool TransportScript::meterAt(std::int64_t frame, int numerator, int denominator)
{
    return numerator >= 1 && denominator >= 1 && addChange(frame, [=](TimeInfo& t) {
        t.numerator = numerator;
        t.denominator = denominator;
    });
}

const TransportScript::Change& TransportScript::changeAt(std::int64_t frame) const
{
    std::size_t i = changes_.size() - 1;
    while (i > 0 && changes_[i].frame > frame)
        --i;
    return changes_[i];
}

TimeInfo TransportScript::at(std::int64_t frame) const
{
    const Change& change = changeAt(frame);
    if (frame <= change.frame)
        return change.info;
    // With changes at 0 and 48000, frame 60000 is the second one's state moved on by 12000 frames.
    return timeInfoAfter(change.info, frame - change.frame, sampleRate_);
}

std::int64_t TransportScript::nextChangeAfter(std::int64_t frame) const
{
    // Strictly later, so passing each result back in walks through all changes once.
    for (const Change& change : changes_)
        if (change.frame > frame)
            return change.frame;
    return -1;
}

}  // namespace platform
