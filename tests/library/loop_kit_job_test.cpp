// The Loop to kit job's own work: the worker body on a file, the reference set kept against the
// catalog it was built from, the audition catalog, and the texts and sound replacements at the end.
#include "library/loop_kit_job.h"

#include <gtest/gtest.h>

#include "catalog/catalog.h"
#include "catalog/wav_writer.h"
#include "support/files.h"
#include "support/loop_kit_fixtures.h"
#include "support/temp_dir.h"

namespace km {
namespace {

namespace fs = std::filesystem;

// Uses the aliasing constructor with an empty owner: the pointer refers to the fixture's set but
// owns nothing, so dropping the last copy never deletes it. Being non-null, it still counts as a
// given set, and tests can compare its address with the fixture's to see that the very same set
// came through.
std::shared_ptr<const LoopKitRef> sharedFixtureRef() {
    return std::shared_ptr<const LoopKitRef>(std::shared_ptr<const LoopKitRef>{}, &kmtest::loopKitReference());
}

// Runs the worker body directly on the test's thread, with a real WAV written from a rendered
// pattern, so reading the file is covered along with the analysis.
TEST(LoopKitJob, WorkerAnalysesAFileWithTheGivenSetAndRecordsTheCatalogItCameWith) {
    kmtest::TempDir dir("km_loopkit_job");
    const fs::path file = dir / "Break 02.wav";
    std::string error;
    ASSERT_TRUE(writeWav24(file, kmtest::renderPattern(kmtest::kickSnareHatPattern(2, 120.0)), error)) << error;
    const std::shared_ptr<const Catalog> catalog = kmtest::demoSoundCatalog(8, 1);

    LoopKitAnalysis out;
    runLoopKitAnalysis({file.string(), catalog, sharedFixtureRef()}, out);
    ASSERT_TRUE(out.result.ok) << out.result.message;
    EXPECT_GT(out.result.sounds.size(), 0u);
    EXPECT_FALSE(out.audio.left.empty());
    // Compared by address, not by content: a worker that was handed a set has to pass that one on
    // instead of building another.
    EXPECT_EQ(out.ref.get(), &kmtest::loopKitReference());
    // The analysis holds its catalog weakly. lock() succeeds here because the local `catalog`
    // still owns it.
    EXPECT_EQ(out.refCatalog.lock(), catalog);
    EXPECT_TRUE(out.guess.ok) << out.guess.error;
}

TEST(LoopKitJob, WorkerTurnsAnUnreadableFileIntoAMessage) {
    kmtest::TempDir dir("km_loopkit_job");
    const fs::path file = dir / "broken.wav";
    kmtest::writeFile(file, "RIFF....WAVEjunk");
    LoopKitAnalysis out;
    // A null catalog is acceptable when a set is given, so the only thing left to fail here is the
    // file itself.
    runLoopKitAnalysis({file.string(), nullptr, sharedFixtureRef()}, out);
    EXPECT_FALSE(out.result.ok);
    EXPECT_FALSE(out.result.message.empty());
    EXPECT_FALSE(out.guess.ok);
    EXPECT_TRUE(out.result.sounds.empty());

    // Neither a set nor a catalog to build one from.
    runLoopKitAnalysis({file.string(), nullptr, nullptr}, out);
    EXPECT_FALSE(out.result.ok);
    EXPECT_FALSE(out.result.message.empty());
}

// The set is tied to one catalog object. Both catalogs here are empty and equal in content, so
// only their identity can decide who gets the set.
TEST(LoopKitJob, KeptSetServesOnlyTheCatalogItWasBuiltFrom) {
    KeptLoopKitRef kept;
    auto first = std::make_shared<const Catalog>();
    auto second = std::make_shared<const Catalog>();
    EXPECT_EQ(kept.refFor(first), nullptr);
    kept.keep(sharedFixtureRef(), first);
    EXPECT_EQ(kept.refFor(first).get(), &kmtest::loopKitReference());
    EXPECT_EQ(kept.refFor(second), nullptr);
    // A null catalog is asked for while a set is being kept, and must not be taken as a match for
    // it.
    EXPECT_EQ(kept.refFor(nullptr), nullptr);
    kept.keep(nullptr, second);  // a worker without a set keeps the old one
    EXPECT_NE(kept.refFor(first), nullptr);
    // Once its catalog is gone, no later catalog (even at the same address) gets the set.
    first.reset();
    // Made only after `first` has been released, because a new object may land where an old one
    // was and a remembered bare address could then match by accident.
    auto third = std::make_shared<const Catalog>();
    EXPECT_EQ(kept.refFor(third), nullptr);
}

// Entry 0 is the loop and sound i sits at entry i + 1, so three sounds give four entries.
TEST(LoopKitJob, AuditionCatalogHoldsTheLoopThenEveryFoundSound) {
    LoopKitResult result;
    // Sound 1 is left without audio on purpose. It still takes entry 2, empty, because skipping it
    // would move sound 2 from entry 3 to entry 2 and break the numbering.
    result.sounds.resize(3);
    result.sounds[0].sample = kmtest::kitKick();
    result.sounds[2].sample = kmtest::kitSnare();
    Sample loop = kmtest::renderPattern(kmtest::kickSnareHatPattern(1));
    // The loop arrives with some other id, which the catalog must replace with "loop".
    loop.id = "something else";
    const std::shared_ptr<const Catalog> auditions = loopKitAuditionCatalog(std::move(loop), result);
    ASSERT_EQ(auditions->entries.size(), 4u);
    EXPECT_EQ(auditions->entries[0].id, "loop");
    EXPECT_GT(auditions->entries[0].peak, 0.0f);
    EXPECT_EQ(auditions->entries[1].left, result.sounds[0].sample.left);
    EXPECT_TRUE(auditions->entries[2].left.empty());
    EXPECT_EQ(auditions->entries[3].left, result.sounds[2].sample.left);
}

// A refusal's own message gets a closing full stop. A result without a message falls back to the
// text about no drum hits.
TEST(LoopKitJob, TextsOfTheJobsEnd) {
    LoopKitResult refused;
    refused.message = "That file is too long for a loop (over 60 s)";
    EXPECT_EQ(loopKitFailureText(refused), "That file is too long for a loop (over 60 s).");
    EXPECT_EQ(loopKitFailureText(LoopKitResult{}), "No drum hits found in that file.");

    // Both lists are keyed by the sound's index, and a replacement needs the index in both. Index
    // 0 gives kick and 3 gives closed_hat. Index 2 has a part but no added file, and 1 has a file
    // but no part, so neither appears. The ".wav" ending is removed to get the sound's id.
    const std::vector<std::pair<int, std::string>> soundParts = {{0, "kick"}, {2, "snare"}, {3, "closed_hat"}};
    const std::vector<std::pair<int, std::string>> added = {{0, "Kick_House_1001.wav"}, {1, "Clap_Main_1001.wav"},
                                                            {3, "Closed_Hat_Main_1002.wav"}};
    LoopKitCopyEnd end = finishLoopKitCopy("3 sounds added", true, "Groove written into 3 parts", soundParts, added);
    EXPECT_EQ(end.replacements, (std::vector<std::pair<std::string, std::string>>{
                                    {"kick", "Kick_House_1001"}, {"closed_hat", "Closed_Hat_Main_1002"}}));
    EXPECT_EQ(end.status, "Groove written into 3 parts. 3 sounds added. They are in Documents / KESTO MAR / My Sounds.");

    // Sounds only: nothing goes onto the parts.
    end = finishLoopKitCopy("", false, "Groove written into 3 parts", soundParts, added);
    EXPECT_TRUE(end.replacements.empty());
    EXPECT_EQ(end.status, "No new sounds. They are in Documents / KESTO MAR / My Sounds.");
}

TEST(LoopKitJob, GenreListHasTheExactPick) {
    const std::vector<GenreScore> genres = {{"deep_house", "Deep House", 60}, {"tech_house", "Tech House", 30}};
    EXPECT_TRUE(genreListHas(genres, "tech_house"));
    EXPECT_FALSE(genreListHas(genres, "Tech_House"));
    EXPECT_FALSE(genreListHas(genres, ""));
    // An empty pick gets no special treatment: it is found only when the list itself holds an
    // empty id.
    EXPECT_TRUE(genreListHas({{"", "", 0}}, ""));
}

}  // namespace
}  // namespace km
