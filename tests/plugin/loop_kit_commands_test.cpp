// Loop to kit on an instrument behind the fake host: a dropped drum loop is analysed and shown (a
// refused one only says why), then used as groove, sounds, both or neither (with the genre switch)
// in one undo step; found sounds land in My Sounds beside what is there; the work folder goes;
// wrong-state calls do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "analysis/pad_classes.h"
#include "catalog/wav_writer.h"
#include "midi/note_map.h"
#include "platform/host/host_driver.h"
#include "platform/os/standard_folders.h"
#include "plugin/kestomar.h"
#include "project/project_json_writer.h"
#include "rules/rulebook.h"
#include "support/demo_library_fixture.h"
#include "support/editing_instrument.h"
#include "support/files.h"
#include "support/isolated_folders.h"
#include "support/loop_kit_fixtures.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An instrument with its own folders, its own temporary folder, the demo library and a loop.
class LoopKitInstrument : public kmtest::EditingInstrument {
public:
    LoopKitInstrument() : EditingInstrument(Options{.ownTempFolder = true}) {}
    fs::path mySounds() const { return fs::path(km::mySoundsFolder()); }

    // Ticks until no Loop to kit worker runs and the tick has taken its results over.
    void finishJob() {
        for (int i = 0; i < 12000 && (plugin().loopKitBusy.load() || plugin().loopKitState == km::LoopKitListening ||
                                      plugin().loopKitState == km::LoopKitAdding);
             ++i) {
            plugin().Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    int workFoldersLeft() const {
        int count = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(tmp() / ("kestomar-" + std::to_string(::geteuid())), ec))
            if (entry.path().filename().string().starts_with(km::kLoopKitWorkPrefix)) ++count;
        return count;
    }

    std::vector<fs::path> mySoundsWavs() const {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(mySounds(), ec))
            if (entry.path().extension() == ".wav") files.push_back(entry.path());
        return files;
    }
};

std::string loopKitGroupOf(const km::Rules& rules, const std::string& category) {
    for (const std::string& group : rules.allGroups())
        if (rules.categoryOfGroup(group) == category) return group;
    return {};
}

km::LoopKitSound loopKitShownSound(const km::Rules& rules, const std::string& category, km::Sample sample,
                            std::vector<std::int32_t> steps) {
    km::LoopKitSound sound;
    sound.role = category;
    sound.group = loopKitGroupOf(rules, category);
    sound.confidence = 70;
    sound.sample = std::move(sample);
    sound.velocities.assign(steps.size(), 100);
    sound.steps = std::move(steps);
    sound.hitCount = static_cast<std::int32_t>(sound.steps.size());
    return sound;
}

// A shown result as the tick leaves it: a kick and a snare of the instrument's rules, 124 BPM.
void loopKitShowResult(Kestomar& k) {
    const km::Rules& rules = k.CurrentRules();
    km::LoopKitResult result;
    result.ok = true;
    result.tempoBpm = 124.0f;
    result.swing = 0.5f;
    result.bars = 1;
    result.sounds = {loopKitShownSound(rules, "KICK", kmtest::kitKick(3), {0, 4, 8, 12}),
                     loopKitShownSound(rules, "SNARE", kmtest::kitSnare(2), {4, 12})};
    k.loopKitResult = std::move(result);
    k.loopKitGuess = km::GenreGuess{};
    k.loopKitFileName = "Break 02.wav";
    k.loopKitState = km::LoopKitReady;
}

// A 16-step genre of the built-in rulebook other than `not`.
std::string loopKitOtherGenre(const std::string& notThis) {
    for (const std::string& id : km::rules().styleOrder)
        if (id != notThis && km::rules().findStyle(id)->stepsPerBar == 16) return id;
    return {};
}

TEST(LoopKitCommands, DroppedLoopIsAnalysedShownAndUsedAsGrooveAndSounds) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const fs::path file = instrument.tmp() / "Break 02.wav";
    std::string error;
    ASSERT_TRUE(km::writeWav24(file, kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0)), error)) << error;

    // A file the analysis refuses: its message with a full stop, no result, the loop as it was;
    // the reference set the job built stays for the next job of this catalog.
    const fs::path broken = instrument.tmp() / "broken.wav";
    kmtest::writeFile(broken, std::string("RIFF\x04\0\0\0WAVE", 12));
    const std::string untouched = instrument.text();
    k.StartLoopToKit(broken.string());
    instrument.finishJob();
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_TRUE(k.statusText.size() > 1 && k.statusText.ends_with(".")) << k.statusText;
    EXPECT_EQ(instrument.text(), untouched);
    const std::shared_ptr<const km::LoopKitRef> kept = k.loopKitRef.refFor(k.catalog);
    ASSERT_NE(kept, nullptr);

    k.StartLoopToKit(file.string());
    EXPECT_EQ(k.loopKitState, km::LoopKitListening);
    EXPECT_EQ(k.loopKitFileName, "Break 02.wav");
    k.StartLoopToKit((instrument.tmp() / "other.wav").string());  // refused while it runs
    EXPECT_EQ(k.loopKitFileName, "Break 02.wav");
    instrument.finishJob();

    ASSERT_EQ(k.loopKitState, km::LoopKitReady) << k.statusText;
    ASSERT_TRUE(k.loopKitResult.ok);
    ASSERT_TRUE(k.loopKitAuditions);
    ASSERT_EQ(k.loopKitAuditions->entries.size(), k.loopKitResult.sounds.size() + 1);
    EXPECT_EQ(k.loopKitAuditions->entries[0].id, "loop");
    EXPECT_EQ(k.loopKitRef.refFor(k.catalog), kept) << "the second job of a catalog reuses its set";
    EXPECT_EQ(k.LoopKitPartLabel(-1), "");
    EXPECT_EQ(k.LoopKitPartLabel(static_cast<int>(k.loopKitResult.sounds.size())), "");

    // A second drop while the result is shown is refused; the result stays.
    k.StartLoopToKit(file.string());
    EXPECT_EQ(k.loopKitState, km::LoopKitReady);

    const std::string before = instrument.text();
    const std::size_t undoBefore = k.undoStack.size();
    k.ApplyLoopKit(true, true);
    EXPECT_EQ(k.loopKitState, km::LoopKitAdding);
    EXPECT_TRUE(k.loopKitGrooveApplied);
    EXPECT_EQ(k.statusText, k.loopKitGroove.text + ".");
    EXPECT_FLOAT_EQ(k.project.bpm, std::clamp(k.loopKitResult.tempoBpm, 40.0f, 240.0f));
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    k.DiscardLoopKit();  // ignored while the sounds are being added
    instrument.finishJob();

    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_FALSE(k.loopKitResult.ok);
    EXPECT_TRUE(k.loopKitAdded.empty());
    EXPECT_TRUE(k.statusText.starts_with(k.loopKitGroove.text + ". ")) << k.statusText;
    EXPECT_TRUE(k.statusText.ends_with(". They are in Documents / KESTO MAR / My Sounds.")) << k.statusText;
    EXPECT_EQ(instrument.workFoldersLeft(), 0);

    k.Undo();
    EXPECT_EQ(instrument.text(), before) << "groove and sounds are one undo step";
}

// The instrument closes: the Loop to kit worker stops at its next check and shows no result.
TEST(LoopKitCommands, AClosingInstrumentStopsItsLoopKitWorker) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    const fs::path file = instrument.tmp() / "loop.wav";
    std::string error;
    ASSERT_TRUE(km::writeWav24(file, kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0)), error)) << error;
    k.closing.store(true);
    k.StartLoopToKit(file.string());
    instrument.finishJob();
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_FALSE(k.loopKitResult.ok);
    EXPECT_NE(k.statusText.find("stopped"), std::string::npos) << k.statusText;
}

TEST(LoopKitCommands, NoLoopOrNoCatalogRefusesTheDrop) {
    kmtest::IsolatedFolders folders;  // no library anywhere: no catalog, no loop
    Kestomar k;
    k.StartLoopToKit("/tmp/anything.wav");
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_FALSE(k.loopKitBusy.load());
    EXPECT_TRUE(k.loopKitFileName.empty());
}

TEST(LoopKitCommands, EachUseOfTheResultInOneUndoStep) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    struct Case {
        const char* name;
        bool groove, sounds;
        bool loopChanges;
        bool adds;
    };
    const Case cases[] = {
        {"groove only", true, false, true, false},
        {"sounds only", false, true, false, true},
        {"both", true, true, true, true},
        {"neither", false, false, false, false},
    };
    for (const Case& c : cases) {
        loopKitShowResult(k);
        k.loopKitGenre = "something";
        k.statusText.clear();
        const std::string before = instrument.text();
        const std::size_t undoBefore = k.undoStack.size();
        const std::size_t wavsBefore = instrument.mySoundsWavs().size();
        k.ApplyLoopKit(c.groove, c.sounds);
        EXPECT_TRUE(k.loopKitGenre.empty()) << c.name;
        EXPECT_EQ(k.loopKitState, c.sounds ? km::LoopKitAdding : km::LoopKitIdle) << c.name;
        EXPECT_EQ(instrument.text() != before, c.loopChanges) << c.name;
        EXPECT_EQ(k.undoStack.size(), undoBefore + (c.loopChanges ? 1 : 0)) << c.name;
        if (c.groove) {
            EXPECT_EQ(k.statusText, "Groove written into 2 parts.") << c.name;
        }
        instrument.finishJob();
        EXPECT_EQ(k.loopKitState, km::LoopKitIdle) << c.name;
        EXPECT_FALSE(k.loopKitResult.ok) << c.name;
        EXPECT_EQ(instrument.mySoundsWavs().size(), wavsBefore + (c.adds ? 2 : 0)) << c.name;
        if (c.sounds) {
            EXPECT_EQ(k.statusText, std::string(c.groove ? "Groove written into 2 parts. " : "") +
                                        "2 sounds added. They are in Documents / KESTO MAR / My Sounds.")
                << c.name;
        }
        EXPECT_EQ(instrument.workFoldersLeft(), 0) << c.name;
        if (c.loopChanges) {
            k.Undo();
            EXPECT_EQ(instrument.text(), before) << c.name;
        }
        // Let the library reload that the sounds asked for end before the next case.
        for (int i = 0; i < 6000 && k.LibraryLoading(); ++i) {
            k.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        k.Tick();
    }
}

TEST(LoopKitCommands, NewSoundsReplaceTheWrittenPartsOnceTheLibraryHasThem) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    k.project.key_root = -1;  // no key: the kick keeps the sound it is given
    loopKitShowResult(k);
    k.ApplyLoopKit(true, true);
    ASSERT_EQ(k.loopKitGroove.soundParts.size(), 2u);
    instrument.finishJob();
    // Both copies are new: each written part waits for its sound, then gets it with the new library.
    for (int i = 0; i < 6000 && (k.LibraryLoading() || !k.pendingSoundReplacements.empty()); ++i) {
        k.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::set<std::string> stems;
    for (const fs::path& file : instrument.mySoundsWavs()) stems.insert(file.stem().string());
    ASSERT_EQ(stems.size(), 2u);
    for (const auto& [sound, partId] : k.loopKitGroove.soundParts) {
        const km::Track* part = km::findTrack(k.project, partId);
        ASSERT_NE(part, nullptr);
        EXPECT_TRUE(stems.count(part->sample)) << partId << " has " << part->sample;
    }
}

TEST(LoopKitCommands, GenreSwitchWithTheGrooveIsOneUndoStep) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const std::string genre = loopKitOtherGenre(k.project.genre);
    ASSERT_FALSE(genre.empty());

    // The pick: only while a result is shown; the same genre twice clears it.
    k.SetLoopKitGenre(genre);
    EXPECT_TRUE(k.loopKitGenre.empty());
    loopKitShowResult(k);
    k.SetLoopKitGenre(genre);
    EXPECT_EQ(k.loopKitGenre, genre);
    k.SetLoopKitGenre(genre);
    EXPECT_TRUE(k.loopKitGenre.empty());

    // A guess that is not sure keeps the genre; the groove still goes in.
    k.SetLoopKitGenre(genre);
    k.loopKitGuess.ok = true;
    k.loopKitGuess.genres = {{genre, "", 80}};
    const std::string genreBefore = k.project.genre;
    k.ApplyLoopKit(true, false);
    EXPECT_EQ(k.project.genre, genreBefore);
    EXPECT_TRUE(k.loopKitGrooveApplied);
    k.Undo();

    // A sure guess that lists the pick: the switch and the groove, undone together.
    const std::string before = instrument.text();
    const std::size_t undoBefore = k.undoStack.size();
    loopKitShowResult(k);
    k.SetLoopKitGenre(genre);
    k.loopKitGuess.ok = true;
    k.loopKitGuess.confident = true;
    k.loopKitGuess.genres = {{genre, "", 80}};
    k.ApplyLoopKit(true, false);
    EXPECT_EQ(k.project.genre, genre);
    EXPECT_EQ(k.statusText, "Genre: " + km::rules().findStyle(genre)->name + ". Groove written into 2 parts.");
    EXPECT_EQ(k.undoStack.size(), undoBefore + 1);
    k.Undo();
    EXPECT_EQ(instrument.text(), before);

    // A pick the guess does not list keeps the genre.
    loopKitShowResult(k);
    k.SetLoopKitGenre(genre);
    k.loopKitGuess.ok = true;
    k.loopKitGuess.confident = true;
    k.loopKitGuess.genres = {{"some_other", "", 80}};
    k.ApplyLoopKit(true, false);
    EXPECT_EQ(k.project.genre, genreBefore);
}

// The first group of the instrument's rules whose sounds a found sound of `role` is matched to.
std::string loopKitGroupOfRole(const km::Rules& rules, km::Role role) {
    for (const std::string& group : rules.allGroups())
        if (km::roleOfGroup(rules, group) == role) return group;
    return {};
}

// "Groove into" names the part Use both then writes: a part of the sound's role, else one of its
// family, else "new" and the role where a part is added. Each case starts from the same loop with
// the parts of some families taken away and others added.
TEST(LoopKitCommands, GrooveIntoNamesThePartUseBothWrites) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const km::Rules& rules = k.CurrentRules();
    const km::Loop base = k.project;
    const auto inFamily = [](int family) {
        return [family](const km::Track& t) { return t.role < km::kRulebookRoleCount && km::grooveFamily(t.role) == family; };
    };
    constexpr int kBackbeat = 1;
    constexpr int kPercussion = 5;
    struct Found {
        km::Role role;
        int hits;
    };
    struct Case {
        const char* name;
        int clearFamily;
        std::vector<km::Role> add;
        std::vector<Found> sounds;
        std::vector<std::string> labels;
        std::vector<km::Role> writtenRoles;  // the role of the part each sound writes
        std::size_t added;
    };
    const Case cases[] = {
        // The loop has a low percussion but no mid one: the found Perc goes into Perc Low.
        {"perc mid into perc low", kPercussion, {km::RolePercLow}, {{km::RolePercMid, 4}}, {"Perc Low"},
         {km::RolePercLow}, 0},
        {"perc mid with no percussion", kPercussion, {}, {{km::RolePercMid, 4}}, {"new Perc Mid"}, {km::RolePercMid}, 1},
        // The stronger snare takes the clap; the weaker one finds no part of the family left.
        {"two snares and a clap", kBackbeat, {km::RoleClap}, {{km::RoleSnare, 4}, {km::RoleSnare, 2}},
         {"Clap", "new Snare"}, {km::RoleClap, km::RoleSnare}, 1},
    };
    for (const Case& c : cases) {
        k.project = base;
        std::erase_if(k.project.tracks, inFamily(c.clearFamily));
        for (const km::Role role : c.add) ASSERT_TRUE(k.AddPart(role)) << c.name;
        loopKitShowResult(k);
        k.loopKitResult.sounds.clear();
        for (const Found& found : c.sounds) {
            std::vector<std::int32_t> steps;
            for (int i = 0; i < found.hits; ++i) steps.push_back(2 + 4 * i);
            km::LoopKitSound sound = loopKitShownSound(rules, "PERC", kmtest::kitSnare(2), steps);
            sound.group = loopKitGroupOfRole(rules, found.role);
            ASSERT_FALSE(sound.group.empty()) << c.name;
            k.loopKitResult.sounds.push_back(std::move(sound));
        }
        std::vector<std::string> labels;
        for (std::size_t i = 0; i < c.sounds.size(); ++i) labels.push_back(k.LoopKitPartLabel(static_cast<int>(i)));
        EXPECT_EQ(labels, c.labels) << c.name;
        const std::size_t partsBefore = k.project.tracks.size();

        k.ApplyLoopKit(true, true);
        const km::GrooveJob& job = k.loopKitGroove;
        ASSERT_EQ(job.soundParts.size(), c.sounds.size()) << c.name << ": " << job.text;
        EXPECT_EQ(job.addedParts.size(), c.added) << c.name;
        EXPECT_EQ(k.project.tracks.size(), partsBefore + c.added) << c.name;
        for (const auto& [sound, id] : job.soundParts) {
            const km::Track* part = km::findTrack(k.project, id);
            ASSERT_NE(part, nullptr) << c.name;
            const int at = static_cast<int>(part - k.project.tracks.data());
            const bool added = std::find(job.addedParts.begin(), job.addedParts.end(), id) != job.addedParts.end();
            EXPECT_EQ(labels[std::size_t(sound)], added ? "new " + std::string(km::roleLabel(part->role)) : km::partLabel(k.project, at))
                << c.name << ", sound " << sound;
            EXPECT_EQ(part->role, c.writtenRoles[std::size_t(sound)]) << c.name << ", sound " << sound;
            std::vector<std::int32_t> steps;
            for (const km::Note& note : part->notes)
                if (note.step < 16) steps.push_back(note.step);
            EXPECT_EQ(steps, k.loopKitResult.sounds[std::size_t(sound)].steps) << c.name << ": the pattern went there";
        }
        instrument.finishJob();
        for (int i = 0; i < 6000 && k.LibraryLoading(); ++i) {
            k.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        k.Tick();
    }
}

// The "Groove into" label of every shown sound.
std::vector<std::string> loopKitLabels(Kestomar& k) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < k.loopKitResult.sounds.size(); ++i) labels.push_back(k.LoopKitPartLabel(static_cast<int>(i)));
    return labels;
}

// "Groove into" after a genre pick names the parts of the picked genre's loop, the very loop Use
// the groove and Use both then switch to and write: a Trip-hop loop takes a clap, a ride and a mid
// percussion into its Snare, Closed Hat and Perc Low, a Gqom loop into parts of their own.
TEST(LoopKitCommands, GrooveIntoAfterAGenrePickNamesThePartsOfThePickedGenresLoop) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const km::Rules& rules = k.CurrentRules();
    int pickChangedLabels = 0;
    for (const bool addSounds : {false, true}) {
        for (const std::uint64_t pickSeed : {11u, 12u, 13u}) {
            const std::string name = std::string(addSounds ? "Use both" : "Use the groove") + ", seed " +
                                     std::to_string(pickSeed);
            km::Loop triphop;
            ASSERT_TRUE(k.MakeGenreLoop("triphop", 7, triphop));
            k.TakeNewLoop(std::move(triphop), false);
            loopKitShowResult(k);
            k.loopKitResult.sounds.clear();
            for (const km::Role role : {km::RoleClap, km::RoleRide, km::RolePercMid}) {
                km::LoopKitSound sound = loopKitShownSound(rules, "PERC", kmtest::kitSnare(1), {2, 6, 10, 14});
                sound.group = loopKitGroupOfRole(rules, role);
                ASSERT_FALSE(sound.group.empty()) << km::roleLabel(role);
                k.loopKitResult.sounds.push_back(std::move(sound));
            }
            k.loopKitGuess.ok = true;
            k.loopKitGuess.confident = true;
            k.loopKitGuess.genres = {{"gqom", "", 80}};
            const std::vector<std::string> ownLabels = loopKitLabels(k);
            k.SetLoopKitGenre("gqom");
            k.loopKitGenreSeed = pickSeed;  // the seed the pick drew, fixed so that every run meets the same loop
            const std::vector<std::string> labels = loopKitLabels(k);
            EXPECT_EQ(loopKitLabels(k), labels) << name << ": asked again, the same loop";
            pickChangedLabels += labels != ownLabels;

            k.ApplyLoopKit(true, addSounds);
            EXPECT_EQ(k.project.genre, "gqom") << name;
            const km::GrooveJob& job = k.loopKitGroove;
            ASSERT_EQ(job.soundParts.size(), labels.size()) << name << ": " << job.text;
            for (const auto& [sound, id] : job.soundParts) {
                const km::Track* part = km::findTrack(k.project, id);
                ASSERT_NE(part, nullptr) << name;
                const bool added = std::find(job.addedParts.begin(), job.addedParts.end(), id) != job.addedParts.end();
                const std::string written = added ? "new " + std::string(km::roleLabel(part->role))
                                                  : km::partLabel(k.project, static_cast<int>(part - k.project.tracks.data()));
                EXPECT_EQ(labels[std::size_t(sound)], written) << name << ", sound " << sound;
            }
            instrument.finishJob();
            for (int i = 0; i < 6000 && k.LibraryLoading(); ++i) {
                k.Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            k.Tick();
        }
    }
    EXPECT_GT(pickChangedLabels, 0) << "the Trip-hop loop's parts are what the labels named before the pick";
}

// A change made after a genre pick, while "Groove into" names the picked genre's parts, is in the
// loop Use the groove switches to: that loop is made again from the project as it now is, not
// kept from the project the labels were first asked on.
TEST(LoopKitCommands, UseTheGrooveAfterAGenrePickKeepsAChangeMadeAfterThePick) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const km::Rules& rules = k.CurrentRules();
    const struct {
        const char* what;
        std::function<void(Kestomar&)> change;
        std::function<bool(const km::Loop&)> kept;
    } changes[] = {
        {"Room to 77", [](Kestomar& p) { p.SetRoom(77, true); }, [](const km::Loop& l) { return l.room == 77; }},
        {"Feel to 64", [](Kestomar& p) { p.SetFeel(64, true); }, [](const km::Loop& l) { return l.feel == 64; }},
    };
    for (const auto& c : changes) {
        km::Loop triphop;
        ASSERT_TRUE(k.MakeGenreLoop("triphop", 7, triphop));
        k.TakeNewLoop(std::move(triphop), false);
        ASSERT_FALSE(c.kept(k.project)) << c.what;
        loopKitShowResult(k);
        k.loopKitResult.sounds = {loopKitShownSound(rules, "PERC", kmtest::kitSnare(1), {2, 6, 10, 14})};
        k.loopKitGuess.ok = true;
        k.loopKitGuess.confident = true;
        k.loopKitGuess.genres = {{"gqom", "", 80}};
        k.SetLoopKitGenre("gqom");
        k.loopKitGenreSeed = 11;
        loopKitLabels(k);  // the panel shows the picked genre's parts

        c.change(k);
        k.ApplyLoopKit(true, false);
        EXPECT_EQ(k.project.genre, "gqom") << c.what;
        EXPECT_TRUE(c.kept(k.project)) << c.what << " is lost";
    }
}

TEST(LoopKitCommands, GrooveThatWritesNothingLeavesLoopAndUndoAsTheyWere) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    loopKitShowResult(k);
    for (km::LoopKitSound& sound : k.loopKitResult.sounds) sound.apply = false;
    const std::string before = instrument.text();
    const std::size_t undoBefore = k.undoStack.size();
    k.ApplyLoopKit(true, false);
    EXPECT_EQ(instrument.text(), before);
    EXPECT_EQ(k.undoStack.size(), undoBefore);
    EXPECT_FALSE(k.loopKitGrooveApplied);
    EXPECT_EQ(k.statusText, "Groove written into 0 parts.");
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
}

TEST(LoopKitCommands, WrongStateCallsChangeNothing) {
    LoopKitInstrument instrument;
    Kestomar& k = instrument.plugin();
    ASSERT_TRUE(k.hasLoop);
    const std::string before = instrument.text();
    k.statusText.clear();
    k.ApplyLoopKit(true, true);  // nothing shown
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_EQ(instrument.text(), before);
    EXPECT_TRUE(k.statusText.empty());

    loopKitShowResult(k);
    k.loopKitBusy.store(true);  // as while a worker runs
    k.ApplyLoopKit(true, true);
    k.DiscardLoopKit();
    EXPECT_EQ(k.loopKitState, km::LoopKitReady);
    EXPECT_TRUE(k.loopKitResult.ok);
    EXPECT_EQ(instrument.text(), before);
    k.loopKitBusy.store(false);

    // Labels: the part of the role when the loop has one, else "new " and the role's label.
    km::Loop& loop = k.project;
    std::erase_if(loop.tracks, [](const km::Track& t) { return km::grooveFamily(t.role) == 1; });
    EXPECT_EQ(k.LoopKitPartLabel(1), "new Snare");
    EXPECT_EQ(k.LoopKitPartLabel(0), km::hasRole(loop, km::RoleKick) ? "Kick" : "new Kick");
    // An unticked sound is named where ticking it would put it.
    k.loopKitResult.sounds[1].apply = false;
    EXPECT_EQ(k.LoopKitPartLabel(1), "new Snare");

    k.DiscardLoopKit();
    EXPECT_EQ(k.loopKitState, km::LoopKitIdle);
    EXPECT_FALSE(k.loopKitResult.ok);
    EXPECT_TRUE(k.loopKitResult.sounds.empty());
    EXPECT_FALSE(k.loopKitGuess.ok);
    EXPECT_EQ(k.LoopKitPartLabel(0), "");
}

}  // namespace
