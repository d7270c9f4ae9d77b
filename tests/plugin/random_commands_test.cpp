// Thousands of random editing commands on loops of many genres: after each the loop is valid,
// undo gives back the exact project text from before it and redo the text after it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "edit/part_ops.h"
#include "edit/step_edits.h"
#include "generator/ctx.h"
#include "generator/generate.h"
#include "model/rng.h"
#include "rules/rules.h"
#include "support/editing_instrument.h"

namespace {

using kmtest::EditingInstrument;

// Commands per genre: thousands in an optimised build, fewer in the slow sanitizer build.
#if defined(__OPTIMIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr int kCommandsPerGenre = 400;
#else
// With 40 commands the closing check of the test needs at least 14 verified undo steps, and with
// 400 at least 134, so a much smaller count would make that check a matter of luck.
constexpr int kCommandsPerGenre = 40;
#endif
constexpr int kGenres = 8;
constexpr std::size_t kUndoKeep = 40;  // below the cap, so every push shows as a larger stack

double randomIn(km::Rng& rng, double low, double high) { return low + rng.uniform() * (high - low); }

// An occasional value the editor never sends: NaN, an infinity or a huge number.
float wildOr(km::Rng& rng, double low, double high) {
    // Three of the 40 outcomes are wild, about one value in thirteen. The rest stay in the given
    // range, which callers set a little wider than loopProblem accepts.
    switch (rng.index(40)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -1e30f;
        default: return static_cast<float>(randomIn(rng, low, high));
    }
}

// One draw in twelve sends a made-up id, so commands also meet a part they are not expected to
// find. The empty check comes first because an index cannot be drawn from zero tracks.
std::string randomPartId(const Kestomar& k, km::Rng& rng) {
    if (k.project.tracks.empty() || rng.index(12) == 0) return "nobody";
    return k.project.tracks[rng.index(k.project.tracks.size())].id;
}

// A missing or empty catalog is tested before the draw, as there would be no entry to pick.
// Otherwise one draw in six gives a text that was not taken from the catalog.
std::string randomSampleId(const Kestomar& k, km::Rng& rng) {
    if (!k.catalog || k.catalog->entries.empty() || rng.index(6) == 0) return rng.index(2) == 0 ? "" : "no such sound";
    return k.catalog->entries[rng.index(k.catalog->entries.size())].id;
}

// Gives a step from -1 to two past the last. With 4 bars of 16 steps, played is 64, index(67)
// gives 0 to 66 and the result is -1 to 65, so -1, 64 and 65 lie off the grid. The size comes from
// renderedLoop, not from the project.
int randomStep(const Kestomar& k, km::Rng& rng) {
    const int played = k.renderedLoop.bars * k.renderedLoop.steps_per_bar;
    return static_cast<int>(rng.index(static_cast<std::uint64_t>(played) + 3)) - 1;
}

// One entry of the command table. The name is there for failure messages, and the result of run
// tells the test whether a change without an undo step is acceptable.
struct Command {
    const char* name;
    // Applies the command; returns true when it is a drag that may change the loop without undo.
    std::function<bool(Kestomar&, km::Rng&)> run;
};

// Builds the table the test draws from by index. Adding, removing or reordering entries, or
// changing how many random values an entry draws, changes the whole sequence that a given seed
// produces.
std::vector<Command> randomCommands() {
    // True three times out of four, so undoable edits outnumber drags. The lambdas below capture
    // it by value because they outlive this function; a reference would dangle by the time they
    // run.
    auto flag = [](km::Rng& rng) { return rng.index(4) != 0; };
    return {
        {"ToggleStep", [](Kestomar& k, km::Rng& r) { k.ToggleStep(randomPartId(k, r), randomStep(k, r)); return false; }},
        {"EditStep", [](Kestomar& k, km::Rng& r) {
             k.EditStep(randomPartId(k, r), randomStep(k, r), static_cast<km::ops::StepEditKind>(r.index(8)));
             return false;
         }},
        {"AddPart", [](Kestomar& k, km::Rng& r) { k.AddPart(static_cast<km::Role>(r.index(km::kRoleCount))); return false; }},
        {"RemovePart", [](Kestomar& k, km::Rng& r) { k.RemovePart(randomPartId(k, r)); return false; }},
        {"ToggleRhythmLock", [](Kestomar& k, km::Rng& r) { k.ToggleRhythmLock(randomPartId(k, r)); return false; }},
        {"ToggleSoundLock", [](Kestomar& k, km::Rng& r) { k.ToggleSoundLock(randomPartId(k, r)); return false; }},
        {"ToggleMute", [](Kestomar& k, km::Rng& r) { k.ToggleMute(randomPartId(k, r)); return false; }},
        {"ToggleSolo", [](Kestomar& k, km::Rng& r) { k.ToggleSolo(randomPartId(k, r)); return false; }},
        {"SetPartLevel", [flag](Kestomar& k, km::Rng& r) {
             // Drawn once and kept, since the same value must go to the command and decide the
             // result: an edit without undo is reported as a drag.
             const bool undo = flag(r);
             // The range runs 20 beyond both ends of the 0 to 200 that loopProblem accepts, so a
             // draw such as 210 must be limited or refused by the command.
             k.SetPartLevel(randomPartId(k, r), wildOr(r, -20, 220), undo);
             return !undo;
         }},
        {"SetPartPan", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetPartPan(randomPartId(k, r), wildOr(r, -1.5, 1.5), undo);
             return !undo;
         }},
        {"ResetPartLevel", [](Kestomar& k, km::Rng& r) { k.ResetPartLevel(randomPartId(k, r)); return false; }},
        {"ResetPartPan", [](Kestomar& k, km::Rng& r) { k.ResetPartPan(randomPartId(k, r)); return false; }},
        {"SetLayerSound", [](Kestomar& k, km::Rng& r) { k.SetLayerSound(randomPartId(k, r), randomSampleId(k, r)); return false; }},
        {"SetPartShape", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             // One value range serves all eleven indexes. It is wide enough for the largest
             // shaping limit, 20000 for the lowpass, and therefore far out of range for settings
             // that end at 100.
             k.SetPartShape(randomPartId(k, r), static_cast<int>(r.index(11)), wildOr(r, -100, 21000), undo);
             return !undo;
         }},
        {"ResetPartShape", [](Kestomar& k, km::Rng& r) { k.ResetPartShape(randomPartId(k, r)); return false; }},
        {"SetBars34Follow", [](Kestomar& k, km::Rng& r) { k.SetBars34Follow(r.index(2) == 0); return false; }},
        {"SetPageEdits", [](Kestomar& k, km::Rng& r) { k.SetPageEdits(static_cast<int>(r.index(3))); return false; }},
        {"CopyBars12To34", [](Kestomar& k, km::Rng&) { k.CopyBars12To34(); return false; }},
        {"SetPumpAmount", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             // Uses randomIn rather than wildOr because the value is cast to int, and casting NaN,
             // an infinity or -1e30 to int is undefined behaviour in C++.
             k.SetPumpAmount(static_cast<int>(randomIn(r, -10, 110)), undo);
             return !undo;
         }},
        {"SetPumpMode", [](Kestomar& k, km::Rng& r) { k.SetPumpMode(static_cast<int>(r.index(3))); return false; }},
        {"SetPartSidechain", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetPartSidechain(randomPartId(k, r), static_cast<int>(r.index(9)), wildOr(r, -1, 120), undo);
             return !undo;
         }},
        {"ResetPartSidechain", [](Kestomar& k, km::Rng& r) { k.ResetPartSidechain(randomPartId(k, r)); return false; }},
        // Rhythm and sounds of a part: a failed request still counts its draw (a changed loop
        // without an undo step), so that the next one draws anew.
        {"NewPartRhythm", [](Kestomar& k, km::Rng& r) {
             // The stack size is taken before the call, so an unchanged size afterwards means that
             // no undo step was pushed. The result then excuses a changed text.
             const std::size_t undo = k.undoStack.size();
             k.NewPartRhythm(randomPartId(k, r), r.index(2) == 0, r.index(2) == 0);
             return k.undoStack.size() == undo;
         }},
        {"ReplaceSample", [](Kestomar& k, km::Rng& r) {
             const std::size_t undo = k.undoStack.size();
             k.ReplaceSample(randomPartId(k, r));
             return k.undoStack.size() == undo;
         }},
        {"SetPartSample", [](Kestomar& k, km::Rng& r) { k.SetPartSample(randomPartId(k, r), randomSampleId(k, r)); return false; }},
        {"StepPartSample", [](Kestomar& k, km::Rng& r) { k.StepPartSample(randomPartId(k, r), r.index(2) == 0 ? -1 : 1); return false; }},
        // New variations, the loop history and bar fills
        {"NewVariation", [](Kestomar& k, km::Rng& r) { k.NewVariation(r.next()); return false; }},
        {"StepHistory", [](Kestomar& k, km::Rng& r) { k.StepHistory(r.index(2) == 0 ? -1 : 1); return false; }},
        {"SetBarFill", [](Kestomar& k, km::Rng& r) {
             // Mixes fill names with a made-up one. The draw below uses std::size, so a name added
             // here is picked up without changing a count.
             static const char* const kinds[] = {"", "none", "snare_roll", "tom_run", "cymbal_swell", "kick_drop",
                                                 "half_time", "stutter", "open_hat_lift", "clap_flam", "clap_run",
                                                 "perc_run", "hat_roll", "no_such_fill"};
             // The bar runs from -1 to 4. As a loop has at most 4 bars, counted from 0, both ends
             // are outside whatever its length.
             k.SetBarFill(static_cast<int>(r.index(6)) - 1, kinds[r.index(std::size(kinds))]);
             return false;
         }},
        // Loop settings, tempo and swing modes
        {"SetKeyRoot", [](Kestomar& k, km::Rng& r) { k.SetKeyRoot(static_cast<int>(r.index(15)) - 2); return false; }},
        {"SetOwnShare", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetOwnShare(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"SetDetail", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetDetail(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"SetMutate", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetMutate(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"SetKitLocked", [](Kestomar& k, km::Rng& r) { k.SetKitLocked(r.index(2) == 0); return false; }},
        {"SetLoopLength", [](Kestomar& k, km::Rng& r) { k.SetLoopLength(static_cast<int>(r.index(6))); return false; }},
        {"SetEnergy", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetEnergy(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"ToggleLastBarFill", [](Kestomar& k, km::Rng&) { k.ToggleLastBarFill(); return false; }},
        {"ToggleHatChoke", [](Kestomar& k, km::Rng&) { k.ToggleHatChoke(); return false; }},
        {"SetFeel", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetFeel(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"SetSwing", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             // The command takes a setting on a scale of about 0 to 100, while loopProblem checks
             // the stored ratio, which must stay within 0.5 to 0.8 even when NaN or an infinity is
             // sent.
             k.SetSwing(wildOr(r, -5, 110), undo);
             return !undo;
         }},
        {"SetRoom", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetRoom(static_cast<int>(randomIn(r, -5, 110)), undo);
             return !undo;
         }},
        {"ToggleSongMode", [](Kestomar& k, km::Rng&) { k.ToggleSongMode(); return false; }},
        {"SetOrloAmount", [flag](Kestomar& k, km::Rng& r) {
             const bool undo = flag(r);
             k.SetOrloAmount(wildOr(r, -5, 110), undo);
             return !undo;
         }},
        {"SetOrloOn", [](Kestomar& k, km::Rng& r) { k.SetOrloOn(r.index(2) == 0); return false; }},
        {"SetTempo", [](Kestomar& k, km::Rng& r) { k.SetTempo(wildOr(r, 0, 450)); return false; }},
        {"SetAutoTempo", [](Kestomar& k, km::Rng& r) { k.SetAutoTempo(r.index(2) == 0); return false; }},
        {"SetTempoLock", [](Kestomar& k, km::Rng& r) { k.SetTempoLock(r.index(2) == 0); return false; }},
        {"SetSwingLock", [](Kestomar& k, km::Rng& r) { k.SetSwingLock(r.index(2) == 0); return false; }},
    };
}

// The first rule the loop breaks, or the empty text.
std::string loopProblem(const km::Loop& loop) {
    // Written as the negation of "inside" so that NaN counts as outside: its comparisons are
    // false, and the form v < low || v > high would let it pass. Both bounds are allowed values.
    auto outside = [](double v, double low, double high) { return !(v >= low && v <= high); };
    if (outside(loop.bpm, 20, 400)) return "bpm " + std::to_string(loop.bpm);
    if (outside(loop.bars, 1, 4) || outside(loop.steps_per_bar, 4, 32) || outside(loop.beat_steps, 2, 8)) return "meter";
    if (outside(loop.swing_ratio, 0.5, 0.8)) return "swing";
    // Only 0, 2 and 4 pass, so a range check would not do: it would accept 1 and 3.
    if (loop.length_bars != 0 && loop.length_bars != 2 && loop.length_bars != 4) return "length_bars";
    if (outside(loop.key_root, -1, 11) || outside(loop.own_share, -1, 100)) return "key or own share";
    for (const int v : {loop.energy, loop.feel, loop.sidechain, loop.room, loop.detail, loop.mutate, loop.orlo_amount,
                        loop.processing_scale})
        if (outside(v, 0, 100)) return "a 0..100 setting";
    if (outside(loop.bars34, 0, 1) || outside(loop.page_edits, 0, 1)) return "bars34 or page_edits";
    if (loop.tracks.size() > km::kMaxLoopParts) return "more than 64 parts";
    // The grid for the main notes: 2 bars of 16 steps give 32, so the last valid step is 31. Both
    // factors were checked above, which keeps the product at 128 or less.
    const int patternSteps = loop.bars * loop.steps_per_bar;
    std::set<std::string> ids;
    for (const km::Track& t : loop.tracks) {
        if (t.id.empty()) return "an empty part id";
        // insert reports false when the id is already in the set. Commands address a part by its
        // id, so two parts sharing one could not be told apart.
        if (!ids.insert(t.id).second) return "part id twice: " + t.id;
        const std::string at = t.id + ": ";
        if (outside(t.gain_pct, 0, 200) || outside(t.pan, -1, 1)) return at + "level or pan";
        if (outside(t.pitch, -24, 24) || outside(t.decay_pct, 5, 100) || outside(t.lowpass_hz, 200, 20000) ||
            outside(t.highpass_hz, 20, 8000) || outside(t.drive, 0, 100) || outside(t.reverb, 0, 100) ||
            outside(t.layer_gain, 0, 200) || outside(t.variation, 0, 100))
            return at + "shaping";
        // Zero is accepted and so is a length from 2 up, but 1 and negative lengths are not.
        if (t.length_steps < 0 || t.length_steps == 1) return at + "own length";
        // Exactly 0 is exempt from the range; another value must lie in 50 to 75. NaN differs from
        // 0 and is then caught by outside.
        if (t.swing_pct != 0.0f && outside(t.swing_pct, 50, 75)) return at + "own swing";
        if (t.notes.size() > 512) return at + "more than 512 notes";
        const km::PumpSettings& p = t.pump;
        if (outside(p.amount, 0, 100) || outside(p.curve, 0, 2) || outside(p.phase, -0.25, 0.25) ||
            outside(p.release, 0.1, 1.0) || outside(p.mode, 0, 1))
            return at + "sidechain";
        // The step count is a parameter because the two note lists of a part lie on grids of
        // different length; the other limits are shared.
        auto badNote = [&](const km::Note& n, int steps) {
            return outside(n.step, 0, steps - 1) || outside(n.vel, 1, 127) || outside(n.nudge_ms, -50, 50) ||
                   outside(n.prob, 0, 100) || outside(n.ratchet, 1, 4) || outside(n.pitch, -24, 24);
        };
        for (const km::Note& n : t.notes)
            if (badNote(n, patternSteps)) return at + "hit off the grid at " + std::to_string(n.step);
        // The second list spans two bars however many the loop has: with 16 steps a bar its steps
        // are 0 to 31, even in a loop of one bar.
        for (const km::Note& n : t.notes_b)
            if (badNote(n, 2 * loop.steps_per_bar)) return at + "bars 3-4 hit off the grid at " + std::to_string(n.step);
    }
    // Checks just that the step is not negative and a track is named. The track need not be a part
    // of the loop, nor is there an upper limit for the step.
    for (const km::FillEdit& e : loop.fill_edits)
        if (e.step < 0 || e.track.empty()) return "fill edit";
    return {};
}

// One test a genre, so that shard processes share the genres out.
class RandomCommands : public ::testing::TestWithParam<int> {};

// Replaces the project with a generated loop of one genre, then runs random commands on it one
// after another, so later commands meet whatever state the earlier ones left.
TEST_P(RandomCommands, LoopsStayValidAndUndoRedoGiveTheExactTexts) {
    EditingInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const std::vector<Command> commands = randomCommands();
    const std::vector<std::string>& genres = k.CurrentRules().styleOrder;
    ASSERT_FALSE(genres.empty());
    const int g = GetParam();
    // The seed is fixed and differs by genre, so a rerun of the same build repeats the sequence,
    // and the command number in a failure message leads back to the same edit.
    km::Rng rng(20261214 + static_cast<std::uint64_t>(g));
    int checkedUndo = 0;
    // Spreads the eight tests evenly over the list: with 20 genres, test 3 takes index 60 / 8 = 7.
    // The largest g is 7, so the index stays below the size, and a list shorter than eight repeats
    // genres.
    const std::string genre = genres[(static_cast<std::size_t>(g) * genres.size()) / kGenres];
    k.project.genre = genre;
    const km::Ctx* ctx = nullptr;
    ASSERT_TRUE(k.CurrentCtx(&ctx)) << genre;
    k.project = km::generateLoop(*ctx, 1000 + static_cast<std::uint64_t>(g), 0.0f);
    // The project was assigned directly rather than by a command, so the test itself replaces
    // asBuilt, clears both stacks of steps that belong to the earlier loop, and then resolves the
    // sounds and publishes.
    k.asBuilt = k.project;
    k.undoStack.clear();
    k.redoStack.clear();
    k.ResolvePartSounds();
    k.PublishRenderState();
    // Checked before the first command, so that a later failure can be blamed on a command and not
    // on the generator.
    ASSERT_EQ(loopProblem(k.project), "") << genre << " as generated";

    for (int i = 0; i < kCommandsPerGenre; ++i) {
        // Drops the oldest step at 40, leaving 39 for the next push to raise to 40. At the cap a
        // push would not enlarge the stack and would be mistaken for a command without undo.
        if (k.undoStack.size() >= kUndoKeep) k.undoStack.erase(k.undoStack.begin());
        const Command& command = commands[rng.index(commands.size())];
        const std::string before = instrument.text();
        const std::size_t undoBefore = k.undoStack.size();
        const bool drag = command.run(k, rng);
        const std::string after = instrument.text();
        const std::string where = genre + " command " + std::to_string(i) + " " + command.name;
        ASSERT_EQ(loopProblem(k.project), "") << where;
        if (k.undoStack.size() > undoBefore) {
            // Exactly one step per command: with two, a single Undo would stop halfway and the
            // text comparison below would not show why.
            ASSERT_EQ(k.undoStack.size(), undoBefore + 1) << where;
            EXPECT_TRUE(k.redoStack.empty()) << where;
            k.Undo();
            ASSERT_EQ(instrument.text(), before) << where << ": undo";
            k.Redo();
            // Redo both checks the text and puts the edit back, so the next command starts from
            // the edited loop and changes pile up.
            ASSERT_EQ(instrument.text(), after) << where << ": redo";
            ++checkedUndo;
        } else {
            // The stack must not have shrunk either, so a command that removes steps fails here.
            ASSERT_EQ(k.undoStack.size(), undoBefore) << where;
            if (!drag) {
                // A refused or ineffective command must leave the text exactly as it was. Drags
                // are exempt, but their loop has already passed loopProblem above.
                ASSERT_EQ(after, before) << where << " changed the loop without an undo step";
            }
        }
    }
    // Guards against a run that proves little: if commands were mostly refused, the checks above
    // would pass with hardly an undo tested.
    EXPECT_GT(checkedUndo, kCommandsPerGenre / 3) << genre;
}

// Range leaves out its end, so the parameters are 0 to 7.
INSTANTIATE_TEST_SUITE_P(EightGenres, RandomCommands, ::testing::Range(0, kGenres));

}  // namespace
