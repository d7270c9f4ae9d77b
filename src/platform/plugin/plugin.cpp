/*
 * Keeps a plug-in's parameters, host details and timers, and gives the hooks neutral defaults such
 * as silence and an empty state. A change from the editor or from host automation is first set on
 * the parameter, then announced through ParameterChanged; only the editor's path also tells the
 * host link. On the user-interface side, runUi() runs the idle hook and then the timers under one
 * recursive mutex, which adding and removing a timer takes too.
 */
#include "platform/plugin/plugin.h"

#include <algorithm>
#include <cmath>

#include "platform/plugin/timer.h"

namespace platform {

Plugin::Plugin(PluginConfig config) : config_(std::move(config))
{
    params_.reserve(config_.params.size());
    for (const ParamSpec& spec : config_.params)
        params_.push_back(std::make_unique<Parameter>(spec));
}

Plugin::~Plugin()
{
    // A timer that outlives its plug-in must not reach back into it.
    std::lock_guard lock(uiMutex_);
    for (Timer* timer : timers_)
        if (timer != nullptr)
            timer->owner_ = nullptr;
    timers_.clear();
}

bool Plugin::WriteState(ByteChunk&) { return true; }
int Plugin::ReadState(const ByteChunk&, int start) { return start; }
void Plugin::ParameterChanged(int, Source, int) {}

bool Plugin::NoteName(int, char* text)
{
    if (text != nullptr)
        text[0] = '\0';
    return false;
}

void Plugin::HostIdle() {}
void Plugin::DetachEditor() {}

void Plugin::RenderBlock(float* const* outputs, int frames)
{
    const int channels = config_.outputChannels();
    for (int c = 0; c < channels && frames > 0; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

void Plugin::ReceiveMidi(const MidiMessage&) {}
void Plugin::ResetAudio() {}
void Plugin::SetAudioActive(bool) {}

Parameter* Plugin::param(int index)
{
    if (index < 0 || index >= paramCount())
        return nullptr;
    return params_[std::size_t(index)].get();
}

const Parameter* Plugin::param(int index) const
{
    if (index < 0 || index >= paramCount())
        return nullptr;
    return params_[std::size_t(index)].get();
}

void Plugin::SetParameterFromUI(int index, double value)
{
    Parameter* p = param(index);
    if (p == nullptr)
        return;
    p->set(value);
    ParameterChanged(index, Source::UI, -1);
    InformHostOfParameterChange(index);
}

void Plugin::InformHostOfParameterChange(int index)
{
    const Parameter* p = param(index);
    if (p == nullptr || !isPluginBuild() || hostLink_ == nullptr)
        return;
    hostLink_->beginEdit(index);
    // The value is read back from the parameter, so the host gets it clamped and rounded, not as
    // it was passed in.
    hostLink_->setNormalized(index, p->normalized());
    hostLink_->endEdit(index);
}

void Plugin::InformHostOfNoteNames()
{
    if (isPluginBuild() && hostLink_ != nullptr)
        hostLink_->noteNamesChanged();
}

bool Plugin::SendMidi(const MidiMessage& message)
{
    const std::uint8_t bytes[3] = {message.status, message.data1, message.data2};
    MidiMessage checked;
    // The status byte alone sets the length; only that many bytes are checked, and a length of 0
    // is refused before the list is touched.
    const int length = midiMessageLength(message.status);
    if (length == 0 || !midiMessageFromBytes(bytes, std::size_t(length), message.offset, checked))
        return false;
    return midiOut_.push(checked);
}

void Plugin::setReadiness(Readiness readiness, const std::string& reason)
{
    if (readiness == readiness_.load(std::memory_order_relaxed) && reason == readinessReason_)
        return;
    // The host hears why before the readiness shows: whoever reads "cannot play" from it (a host
    // polling a port on another thread) finds the reason already told.
    readinessReason_ = reason;
    if (hostLink_ != nullptr)
        hostLink_->readinessChanged(readiness, reason);
    readiness_.store(readiness, std::memory_order_release);
}

void Plugin::setHostInfo(ApiKind api, std::string hostName, int hostVersion)
{
    api_ = api;
    hostName_ = std::move(hostName);
    hostVersion_ = hostVersion;
}

double Plugin::setSampleRate(double sampleRate)
{
    const double rate = clampSampleRate(sampleRate);
    sampleRate_.store(rate, std::memory_order_relaxed);
    return rate;
}

void Plugin::setMaxBlockSize(int frames)
{
    maxBlockSize_.store(std::max(frames, 1), std::memory_order_relaxed);
}

bool Plugin::automateParameter(int index, double value, int sampleOffset)
{
    Parameter* p = param(index);
    // NaN is refused here because set() would ignore it, and ParameterChanged would then announce
    // a change that never was.
    if (p == nullptr || std::isnan(value))
        return false;
    p->set(value);
    ParameterChanged(index, Source::Host, sampleOffset);
    return true;
}

void Plugin::runUi(double nowSeconds)
{
    std::lock_guard lock(uiMutex_);
    // A negative lastIdle_ marks the first step, which idles at once. The slack keeps clock
    // rounding from costing a whole step: 0.0199995 s after the last idle already counts as 0.020
    // s.
    if (lastIdle_ < 0.0 || nowSeconds - lastIdle_ >= kIdlePeriodSeconds - kClockSlackSeconds) {
        lastIdle_ = nowSeconds;
        HostIdle();
    }
    runningTimers_ = true;
    // Index and size are read anew each turn because a callback may create a timer, and push_back
    // may move the list. A timer added here is reached in the same pass but only sets its first
    // due time.
    for (std::size_t i = 0; i < timers_.size(); ++i)
        if (timers_[i] != nullptr)
            timers_[i]->fireIfDue(nowSeconds);
    runningTimers_ = false;
    std::erase(timers_, nullptr);
}

void Plugin::addTimer(Timer* timer)
{
    std::lock_guard lock(uiMutex_);
    timers_.push_back(timer);
}

void Plugin::removeTimer(Timer* timer)
{
    std::lock_guard lock(uiMutex_);
    const auto it = std::find(timers_.begin(), timers_.end(), timer);
    if (it == timers_.end())
        return;
    // Erasing here would shift the list under the loop: with A, B, C and A stopping itself at
    // index 0, B would move to 0 and the loop would go on with C.
    if (runningTimers_)
        *it = nullptr;  // the loop in runUi() is walking the list
    else
        timers_.erase(it);
}

}  // namespace platform
