// The base of a plug-in: its configuration and parameters, what the host tells it (API kind,
// host, sample rate, block size, offline flag, time info), the MIDI it sends, and the hooks a
// plug-in overrides. Hosts (the in-process driver, the LV2 wrapper) call the hooks on these
// threads:
//   user-interface side: WriteState, ReadState, NoteName, HostIdle, DetachEditor, timers, and
//     ParameterChanged for changes from the editor; a host holds lockUi() around each, so none
//     of them overlap;
//   audio side: ResetAudio, SetAudioActive, ReceiveMidi (before the block), RenderBlock, and
//     ParameterChanged for host automation.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugin/byte_chunk.h"
#include "platform/plugin/midi_message.h"
#include "platform/plugin/parameter.h"
#include "platform/plugin/plugin_config.h"
#include "platform/plugin/time_info.h"

namespace platform {

class Timer;

// Whether the plug-in can play what it is meant to. A host that renders ahead of time (kmhost)
// starts its transport only once the plug-in is Ready; Unable means it cannot get there by
// itself (it has nothing to play). A plug-in that never says otherwise is Ready.
enum class Readiness { Preparing, Ready, Unable };

// What a plug-in build tells its host about parameters the plug-in changes itself, and about
// its readiness.
class HostLink {
public:
    virtual ~HostLink() = default;
    virtual void beginEdit(int index) = 0;
    virtual void setNormalized(int index, double normalized) = 0;
    virtual void endEdit(int index) = 0;
    virtual void noteNamesChanged() = 0;
    // User-interface side, when the readiness changes; `reason` says why it is not Ready.
    virtual void readinessChanged(Readiness, const std::string& /*reason*/) {}
};

class Plugin {
public:
    enum class Source { Host, UI, Recall };
    static constexpr int kNoteNameSize = 32;  // bytes of a note name, terminator included
    static constexpr double kIdlePeriodSeconds = 0.020;
    // Times that differ by less than this are the same moment (sums of rounded seconds).
    static constexpr double kClockSlackSeconds = 1e-6;

    explicit Plugin(PluginConfig config);
    virtual ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // ---- Hooks --------------------------------------------------------------------------
    // Appends the state to `chunk`; false when it cannot be written.
    virtual bool WriteState(ByteChunk& chunk);
    // Reads the state from `start`; the position after it, or a negative value when the chunk
    // is not one of this plug-in's.
    virtual int ReadState(const ByteChunk& chunk, int start);
    virtual void ParameterChanged(int index, Source source, int sampleOffset);
    // Writes the name of MIDI note `note` (at most kNoteNameSize - 1 characters); false when
    // the note has none.
    virtual bool NoteName(int note, char* text);
    virtual void HostIdle();
    virtual void DetachEditor();
    // Two output channels of `frames` frames (`frames` may be 0). The default is silence.
    virtual void RenderBlock(float* const* outputs, int frames);
    virtual void ReceiveMidi(const MidiMessage& message);
    virtual void ResetAudio();
    virtual void SetAudioActive(bool active);

    // ---- For the plug-in ---------------------------------------------------------------
    const PluginConfig& config() const { return config_; }
    int paramCount() const { return int(params_.size()); }
    Parameter* param(int index);  // null outside 0..paramCount()-1
    const Parameter* param(int index) const;

    // A change made in the editor: sets the value, calls ParameterChanged(index, UI, -1) and,
    // in a plug-in build, tells the host (begin edit, value, end edit). UI thread.
    void SetParameterFromUI(int index, double value);
    // Tells the host the parameter's current normalized value; nothing in the standalone
    // program. UI thread.
    void InformHostOfParameterChange(int index);
    void InformHostOfNoteNames();

    ApiKind apiKind() const { return api_; }
    bool isPluginBuild() const { return api_ != ApiKind::Standalone; }
    const std::string& hostName() const { return hostName_; }
    int hostVersion() const { return hostVersion_; }
    double sampleRate() const { return sampleRate_.load(std::memory_order_relaxed); }
    int maxBlockSize() const { return maxBlockSize_.load(std::memory_order_relaxed); }
    bool isOffline() const { return offline_.load(std::memory_order_relaxed); }
    bool isBypassed() const { return bypassed_.load(std::memory_order_relaxed); }
    // The host's transport at the start of the current block (audio thread).
    const TimeInfo& timeInfo() const { return timeInfo_; }

    // Sends one message at its offset in the current block (audio thread). False when the
    // block's list is full or the bytes are no complete short message.
    bool SendMidi(const MidiMessage& message);

    // Says whether the plug-in is ready to play (user-interface side); a change goes to the host
    // link with `reason`.
    void setReadiness(Readiness readiness, const std::string& reason = {});
    Readiness readiness() const { return readiness_.load(std::memory_order_acquire); }  // any thread
    const std::string& readinessReason() const { return readinessReason_; }          // user-interface side

    // Held by hosts around every user-interface-side call, so timers, idle, state and editor
    // changes never overlap. Never taken on the audio thread.
    std::unique_lock<std::recursive_mutex> lockUi() { return std::unique_lock(uiMutex_); }

    // ---- For hosts ----------------------------------------------------------------------
    void setHostInfo(ApiKind api, std::string hostName, int hostVersion);
    // Stores the rate clamped into 8000..768000 Hz and returns what was stored.
    double setSampleRate(double sampleRate);
    void setMaxBlockSize(int frames);  // at least 1
    void setOffline(bool offline) { offline_.store(offline, std::memory_order_relaxed); }
    void setBypassed(bool bypassed) { bypassed_.store(bypassed, std::memory_order_relaxed); }
    // A transport no music uses reaches the plug-in as none (usableTransport).
    void setTimeInfo(const TimeInfo& info) { timeInfo_ = usableTransport(info); }
    void setHostLink(HostLink* link) { hostLink_ = link; }
    // Host automation: sets the value and calls ParameterChanged(index, Host, offset). False
    // for an index the plug-in does not have.
    bool automateParameter(int index, double value, int sampleOffset);
    MidiOutList& midiOut() { return midiOut_; }
    // One step of the user-interface side at `nowSeconds` (a steady clock): the idle hook when
    // kIdlePeriodSeconds have passed since the last one, then every timer that is due. Takes
    // lockUi() itself.
    void runUi(double nowSeconds);

private:
    friend class Timer;
    void addTimer(Timer* timer);
    void removeTimer(Timer* timer);

    PluginConfig config_;
    std::vector<std::unique_ptr<Parameter>> params_;
    ApiKind api_ = ApiKind::Standalone;
    std::string hostName_;
    int hostVersion_ = 0;
    std::atomic<double> sampleRate_{44100.0};
    std::atomic<int> maxBlockSize_{512};
    std::atomic<bool> offline_{false};
    std::atomic<bool> bypassed_{false};
    TimeInfo timeInfo_;
    MidiOutList midiOut_;
    HostLink* hostLink_ = nullptr;
    std::atomic<Readiness> readiness_{Readiness::Ready};
    std::string readinessReason_;

    std::recursive_mutex uiMutex_;
    std::vector<Timer*> timers_;  // null entries are timers stopped while they were being run
    bool runningTimers_ = false;
    double lastIdle_ = -1.0;
};

}  // namespace platform
