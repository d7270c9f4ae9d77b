/*
 * Drives a plug-in from both sides, as a host and as its editor, through a subclass that records
 * the hooks it receives. The first tests cover what the plug-in accepts: sample rates, transports,
 * readiness, parameter edits and short MIDI messages. The timer tests step runUi with times they
 * make up themselves, so no test waits on a real clock. Idle calls and timer callbacks can write
 * to one event list, which is how their order within a step is compared.
 */
#include "platform/plugin/plugin.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host_driver.h"
#include "platform/plugin/timer.h"

namespace {

using platform::ApiKind;
using platform::HostDriver;
using platform::Plugin;

// Records the parameter hook and the user-interface side in order.
class HookRecorder : public Plugin {
public:
    // Static because the constructor calls it to build the base class's argument, before any
    // member of this object exists.
    static platform::PluginConfig config()
    {
        platform::PluginConfig c;
        c.params = {platform::ParamSpec::makeDouble("Volume", 0.0, -60.0, 6.0, 0.1, "dB"),
                    platform::ParamSpec::makeBool("Output", true, "", "Off", "On"),
                    platform::ParamSpec::makeDouble("ORLO", 0.0, 0.0, 100.0, 1.0, "%")};
        return c;
    }
    HookRecorder() : Plugin(config()) {}

    struct Change {
        int index;
        Source source;
        int offset;
        double value;
    };
    void ParameterChanged(int index, Source source, int offset) override
    {
        // The value is read inside the hook, so a record shows that the parameter already held the
        // new value when the hook ran.
        changes.push_back({index, source, offset, param(index)->value()});
    }
    void HostIdle() override { events.push_back("idle"); }

    std::vector<Change> changes;
    std::vector<std::string> events;
};

TEST(Plugin, SampleRatesAreClampedToWhatInterfacesRun)
{
    struct Row {
        double in;
        double out;
    };
    // The NaN row comes right after infinity, which leaves 768000 in the plug-in: its 44100 is
    // therefore a fallback and not the previous rate kept. Infinity is clamped like any other rate
    // that is too high.
    const Row rows[] = {{0.0, 8000.0},        {-44100.0, 8000.0},    {10e6, 768000.0},
                        {44100.0, 44100.0},   {768000.0, 768000.0},  {std::numeric_limits<double>::infinity(), 768000.0},
                        {std::numeric_limits<double>::quiet_NaN(), 44100.0}};
    HookRecorder plugin;
    for (const Row& row : rows) {
        EXPECT_EQ(plugin.setSampleRate(row.in), row.out) << row.in;
        EXPECT_EQ(plugin.sampleRate(), row.out);
    }
}

// A host's transport reaches the plug-in as it is, unless no music uses it: then it is none.
TEST(Plugin, ATransportNoMusicUsesReachesThePluginAsNone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* what;
        double tempo, position;
        bool kept;
    };
    // Both limits are inclusive: 1 to 10000 for a tempo, with 0 standing for none given, and 10^9
    // either way for a position. One bad field is enough to refuse the whole transport.
    const Row rows[] = {{"a tempo and a position", 120.0, 16.5, true},
                        {"no tempo given", 0.0, 16.5, true},
                        {"the slowest and fastest tempos", 1.0, -1e9, true},
                        {"", 10000.0, 1e9, true},
                        {"a tempo past them", 10000.5, 0.0, false},
                        {"", 0.5, 0.0, false},
                        {"a tempo below 0", -120.0, 0.0, false},
                        {"a position past 10^9 quarter notes", 120.0, 1.0000001e9, false},
                        {"", 120.0, -1e20, false},
                        {"a position not a number", 120.0, nan, false},
                        {"a tempo not a number", nan, 0.0, false}};
    // One plug-in takes all the rows. The first refused row follows a kept one, so it also shows
    // that a refusal replaces the earlier transport instead of leaving it in place.
    HookRecorder plugin;
    for (const Row& row : rows) {
        const platform::TimeInfo told{row.tempo, row.position, 3, 4, true};
        plugin.setTimeInfo(told);
        if (row.kept)
            EXPECT_EQ(plugin.timeInfo(), told) << row.what << " " << row.tempo << " " << row.position;
        else
            EXPECT_EQ(plugin.timeInfo(), platform::TimeInfo{}) << row.what << " " << row.tempo << " " << row.position;
    }
}

// A host that polls the readiness on another thread and then reads its log for the reason finds
// the reason there: the host link hears of a change before the readiness shows it.
TEST(Plugin, TheHostHearsWhyBeforeTheReadinessShows)
{
    struct Log final : platform::HostLink {
        HookRecorder* plugin = nullptr;
        std::vector<platform::Readiness> shownWhenTold;
        void beginEdit(int) override {}
        void setNormalized(int, double) override {}
        void endEdit(int) override {}
        void noteNamesChanged() override {}
        void readinessChanged(platform::Readiness, const std::string&) override
        {
            // Asks the plug-in and ignores the argument: the argument is the new readiness, while
            // the test needs what a polling thread would see at this moment.
            shownWhenTold.push_back(plugin->readiness());
        }
    };
    HookRecorder plugin;
    Log log;
    log.plugin = &plugin;
    plugin.setHostLink(&log);
    plugin.setReadiness(platform::Readiness::Preparing);
    plugin.setReadiness(platform::Readiness::Unable, "no sounds to play");
    // The log is declared after the plug-in and so is destroyed first; the link is taken back
    // while both still exist.
    plugin.setHostLink(nullptr);
    // Each call saw the state before its change: Ready ahead of Preparing, then Preparing ahead of
    // Unable.
    EXPECT_EQ(log.shownWhenTold, (std::vector{platform::Readiness::Ready, platform::Readiness::Preparing}));
    EXPECT_EQ(plugin.readiness(), platform::Readiness::Unable);
}

TEST(Plugin, AnEditorChangeReachesTheHookAndInAPluginBuildTheHost)
{
    for (ApiKind api : {ApiKind::Lv2, ApiKind::Standalone}) {
        HostDriver::Setup setup;
        setup.api = api;
        HostDriver host(std::make_unique<HookRecorder>(), setup);
        // The driver owns the plug-in from here on, so this reference lasts as long as the host
        // does.
        auto& plugin = host.pluginAs<HookRecorder>();
        plugin.SetParameterFromUI(2, 25.4);
        plugin.SetParameterFromUI(7, 1.0);  // no such parameter: nothing
        ASSERT_EQ(plugin.changes.size(), 1u);
        EXPECT_EQ(plugin.changes[0].index, 2);
        EXPECT_EQ(plugin.changes[0].source, Plugin::Source::UI);
        EXPECT_EQ(plugin.changes[0].offset, -1);
        EXPECT_DOUBLE_EQ(plugin.changes[0].value, 25.4);
        plugin.InformHostOfNoteNames();
        if (api == ApiKind::Standalone) {
            EXPECT_TRUE(host.hostEdits().empty()) << "the standalone program has no host to tell";
            continue;
        }
        using Kind = HostDriver::HostEdit::Kind;
        const auto& edits = host.hostEdits();
        // Three entries for the edit of parameter 2 and one for the note names; the refused index
        // 7 adds none.
        ASSERT_EQ(edits.size(), 4u);
        EXPECT_EQ(edits[0].kind, Kind::Begin);
        EXPECT_EQ(edits[1].kind, Kind::Value);
        // 25.4 in a range of 0 to 100: the host is told the normalized place, while the hook read
        // the plain value.
        EXPECT_DOUBLE_EQ(edits[1].normalized, 0.254);
        EXPECT_EQ(edits[2].kind, Kind::End);
        EXPECT_EQ(edits[3].kind, Kind::NoteNames);
        // The note names entry belongs to no parameter, so its index is not checked.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(edits[std::size_t(i)].index, 2);
    }
}

TEST(Plugin, SendMidiRefusesWhatIsNoShortMessage)
{
    HookRecorder plugin;
    EXPECT_TRUE(plugin.SendMidi({10, 0x90, 60, 100}));
    // 0xF0 opens a system exclusive message, which has no fixed short length.
    EXPECT_FALSE(plugin.SendMidi({10, 0xF0, 1, 2}));
    // A MIDI data byte ends at 127.
    EXPECT_FALSE(plugin.SendMidi({10, 0x90, 200, 100}));
    // A status byte has its top bit set; 0x40 is a data byte.
    EXPECT_FALSE(plugin.SendMidi({10, 0x40, 60, 100}));
    // A refused message must not be queued either.
    EXPECT_EQ(plugin.midiOut().size(), 1u);
}

TEST(PluginTimer, FiresOnThePeriodAfterTheIdleOfTheSameStep)
{
    HookRecorder plugin;
    auto timer = platform::Timer::create(plugin, [&](platform::Timer&) { plugin.events.push_back("timer"); }, 50);
    // Steps of 10 ms: idle every 20 ms, the timer every 50 ms from the first step.
    for (int ms = 0; ms <= 100; ms += 10)
        plugin.runUi(ms / 1000.0);
    // idle at 0, 20, 40; timer at 50; idle at 60, 80, 100; timer at 100.
    const std::vector<std::string> expected = {"idle", "idle", "idle", "timer", "idle", "idle", "idle", "timer"};
    // At 100 ms both are due, and the idle comes first.
    EXPECT_EQ(plugin.events, expected);
}

TEST(PluginTimer, AStalledLoopGetsOneCallNotABurst)
{
    HookRecorder plugin;
    int calls = 0;
    auto timer = platform::Timer::create(plugin, [&](platform::Timer&) { ++calls; }, 50);
    // The first step only starts the period; nothing is due yet.
    plugin.runUi(0.0);
    plugin.runUi(2.0);  // 40 periods late
    EXPECT_EQ(calls, 1);
    // The next call is due at 2.05, one period after the late one, so 40 ms is too early.
    plugin.runUi(2.04);
    EXPECT_EQ(calls, 1);
    plugin.runUi(2.05);
    EXPECT_EQ(calls, 2);
}

TEST(PluginTimer, ATimerStoppedFromACallbackRunsNoMore)
{
    HookRecorder plugin;
    int first = 0, second = 0;
    // Declared before the first timer because that timer's callback captures it by reference; it
    // is filled in before any step runs.
    std::unique_ptr<platform::Timer> other;
    auto timer = platform::Timer::create(plugin, [&](platform::Timer& self) {
        ++first;
        self.stop();
        other.reset();  // and one stops and frees another in the same step
    }, 10);
    other = platform::Timer::create(plugin, [&](platform::Timer&) { ++second; }, 10);
    for (int ms = 0; ms <= 100; ms += 10)
        plugin.runUi(ms / 1000.0);
    EXPECT_EQ(first, 1);
    // Both timers fall due in the same step. The first one created runs first and frees the other
    // before its turn, so the second never counts.
    EXPECT_EQ(second, 0);
}

TEST(PluginTimer, ATimerThatOutlivesItsPluginIsHarmless)
{
    // Declared outside the block so that the plug-in is destroyed first; stop and the destructor
    // then run with no plug-in left to reach.
    std::unique_ptr<platform::Timer> timer;
    {
        HookRecorder plugin;
        timer = platform::Timer::create(plugin, [](platform::Timer&) {}, 10);
    }
    timer->stop();
    timer.reset();
}

}  // namespace
