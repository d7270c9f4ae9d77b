/*
 * Mixes drum one-shots into loops at times computed from a step grid, and builds catalogs of
 * rendered demo sounds to compare such loops with. A pattern holds voices and step numbers;
 * patternStepTime turns a step into seconds, and renderPattern adds each voice there and measures
 * the finished mix. The shared catalog and the reference set are built on first use and kept until
 * the program ends, the reference from the catalog.
 */
#include "support/loop_kit_fixtures.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "demo_library/demo_library.h"
#include "demo_library/drum_voices.h"
#include "rules/rulebook.h"
#include "support/one_shot_sounds.h"

namespace kmtest {

// A step is a quarter of a beat. At 120 bpm it lasts 0.125 s, so with swing 0.6 step 3 falls at
// 0.375 + 0.2 x 0.125 = 0.4 s. A swing of 0.5 adds nothing.
double patternStepTime(const LoopPattern& pattern, int step) {
    const double stepSeconds = 60.0 / pattern.bpm / 4.0;
    return step * stepSeconds + ((step & 1) ? (2.0 * pattern.swing - 1.0) * stepSeconds : 0.0);
}

km::Sample renderPattern(const LoopPattern& pattern) {
    // Two bars at 120 bpm and 44100 Hz give 2 x 4 x 0.5 s = 4 s, or 176400 frames. A bar is taken
    // as four beats, and bpm must not be zero.
    const auto frames = static_cast<std::size_t>(std::llround(pattern.bars * 4.0 * 60.0 / pattern.bpm * pattern.rate));
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    for (const PatternPart& part : pattern.parts) {
        const km::Sample& v = part.voice;
        const double lead = v.pre_ms / 1000.0;
        for (std::size_t i = 0; i < part.steps.size(); ++i) {
            // When gains are given there must be at least one per step, as they are read by the
            // step's index.
            const double gain = pattern.gain * (part.gains.empty() ? 1.0 : part.gains[i]);
            // The voice starts early by its pre-transient time, so its transient, not its first
            // sample, lands on the step. At step 0 this makes the start negative.
            const auto start = static_cast<std::int64_t>(
                std::llround((patternStepTime(pattern, part.steps[i]) - lead) * pattern.rate));
            for (std::size_t k = 0; k < v.left.size(); ++k) {
                std::int64_t at = start + static_cast<std::int64_t>(k);
                // The remainder of a negative number is negative in C++, so the length is added
                // and the remainder taken again: frame -441 of 176400 becomes 175959. A lead
                // before step 0 thus sounds at the loop's end.
                if (pattern.wrapTails) at = ((at % static_cast<std::int64_t>(frames)) + static_cast<std::int64_t>(frames)) %
                                            static_cast<std::int64_t>(frames);
                // Without wrapping, whatever falls before the start or past the end is cut off;
                // this check also guards the two writes below.
                if (at < 0 || at >= static_cast<std::int64_t>(frames)) continue;
                left[at] += static_cast<float>(gain * v.left[k]);
                right[at] += static_cast<float>(gain * v.rightOrLeft()[k]);
            }
        }
    }
    km::Sample loop = measuredSound(std::move(left), pattern.rate, std::move(right));
    loop.sample_rate = pattern.rate;
    return loop;
}

km::Sample kitKick(int variant) { return demoVoice("KICK", "Kick_House_Modern", variant); }
km::Sample kitSnare(int variant) { return demoVoice("SNARE", "Snare_Main", variant); }
km::Sample kitClosedHat(int variant) { return demoVoice("CLOSED_HAT", "Closed_Hat_Main", variant); }
km::Sample kitOpenHat(int variant) { return demoVoice("OPEN_HAT", "Open_Hat_Main", variant); }

namespace {

// Renders a kick body through a low-pass finish and measures the result. The seed is fixed by each
// caller, and only the category is filled in, not a group.
km::Sample kickSound(const km::synth::KickVoice& body, double lowpassHz, std::uint64_t seed) {
    km::synth::DrumSound drum = km::synth::renderDrum(body, km::synth::Finish{.lowpassHz = lowpassHz}, seed);
    km::Sample sound = measuredSound(std::move(drum.left), km::synth::kSampleRate, std::move(drum.right));
    sound.category = "KICK";
    return sound;
}

}  // namespace

km::Sample hardKick() {
    return kickSound({.startHz = 420.0, .endHz = 50.0, .sweepMs = 80.0, .holdMs = 40.0, .decayMs = 650.0, .clickLevel = 0.35,
                      .clickHz = 3500.0, .clickMs = 8.0, .drive = 6.0},
                     8000.0, 74);
}

km::Sample boomKick() {
    return kickSound({.startHz = 150.0, .endHz = 45.0, .sweepMs = 15.0, .holdMs = 20.0, .decayMs = 600.0, .clickLevel = 0.05,
                      .clickHz = 2500.0, .clickMs = 3.0},
                     9000.0, 31);
}

km::Sample acousticKick() {
    return kickSound({.startHz = 120.0, .endHz = 58.0, .sweepMs = 25.0, .holdMs = 8.0, .decayMs = 350.0, .clickLevel = 0.2,
                      .clickHz = 3000.0, .clickMs = 5.0, .beaterLevel = 0.3, .shellLevel = 0.3},
                     9000.0, 32);
}

// Sixteen steps make a bar: in the first one the kick is on 0, 4, 8 and 12, the snare on 4 and 12,
// the hat on 0, 2 and so on to 14. These steps are all even, so `swing` is stored but moves none
// of these hits.
LoopPattern kickSnareHatPattern(int bars, double bpm, double swing) {
    LoopPattern p;
    p.bpm = bpm;
    p.bars = bars;
    p.swing = swing;
    PatternPart kick{kitKick(), {}, {}}, snare{kitSnare(), {}, {}}, hat{kitClosedHat(), {}, {}};
    for (int bar = 0; bar < bars; ++bar) {
        for (int beat = 0; beat < 4; ++beat) kick.steps.push_back(bar * 16 + beat * 4);
        snare.steps.push_back(bar * 16 + 4);
        snare.steps.push_back(bar * 16 + 12);
        for (int e = 0; e < 8; ++e) hat.steps.push_back(bar * 16 + e * 2);
    }
    p.parts = {kick, snare, hat};
    return p;
}

// Plans the library from the rulebook, then renders the planned sounds in order until `count`
// entries exist. It may return fewer when the plan runs out, and throws with the planner's message
// when planning fails.
std::shared_ptr<km::Catalog> demoSoundCatalog(std::size_t count, int perGroup) {
    km::demo::DemoOptions options;
    options.soundsPerGroup = perGroup;
    km::demo::LibraryPlan plan;
    std::string message;
    if (!km::demo::planLibrary(km::rules(), options, plan, message)) throw std::runtime_error(message);
    auto catalog = std::make_shared<km::Catalog>();
    for (const km::demo::PlannedSound& planned : plan.sounds) {
        // Checked before rendering, so no sound is rendered only to be thrown away.
        if (catalog->entries.size() >= count) break;
        if (planned.group == "legacy") continue;
        km::demo::DemoSound d = km::demo::renderPlannedSound(planned);
        km::Sample sound = measuredSound(std::move(d.sound.left), 44100, std::move(d.sound.right));
        // The entry's index is appended, which keeps ids apart even if two planned sounds share a
        // stem.
        sound.id = planned.stem + "_" + std::to_string(catalog->entries.size());
        sound.category = planned.category;
        sound.group = planned.group;
        sound.pre_ms = static_cast<float>(d.sound.preMs);
        // Needs the rms of the sound, so it has to follow measuredSound.
        sound.gain = km::levelGain(sound.rms);
        catalog->entries.push_back(std::move(sound));
    }
    // Called once all entries are in, before anyone gets the catalog.
    catalog->finishIndex();
    return catalog;
}

const km::Catalog& loopKitCatalog() {
    // Made on the first call, which therefore takes the rendering time; later calls return the
    // same object. If building throws, the next call tries again.
    static const std::shared_ptr<km::Catalog> catalog = demoSoundCatalog(100000, 1);
    return *catalog;
}

const km::LoopKitRef& loopKitReference() {
    // Building the reference finishes the catalog's own static first, so at program exit the
    // catalog is released after the reference.
    static const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(loopKitCatalog());
    return *ref;
}

// With 2 hits and 1 under, the steps are 0, 4 and 8, each with velocity 100. The counts say how
// many are clear and how many are covered; the steps themselves do not mark which is which.
km::LoopKitSound foundSound(const std::string& role, const std::string& group, int hits, int under, bool audio) {
    km::LoopKitSound s;
    s.role = role;
    s.group = group;
    s.confidence = 80;
    s.hitCount = hits;
    s.layerCount = under;
    for (int i = 0; i < hits + under; ++i) s.steps.push_back(4 * i);
    s.velocities.assign(s.steps.size(), 100);
    if (audio) {
        // 441 samples are 10 ms at 44.1 kHz, matching the length set below.
        s.sample.left.assign(441, 0.1f);
        s.sample.right = s.sample.left;
        s.sample.length_ms = 10.0;
    }
    return s;
}

}  // namespace kmtest
