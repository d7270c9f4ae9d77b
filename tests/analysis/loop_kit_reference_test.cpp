/*
 * Builds small catalogs by hand, passes each to `buildLoopKitRef` and checks which entries reach
 * the three parts of the result: spectrum templates, four per-window reference sets and the
 * fingerprint map. An entry can reach some parts and not others, so the first test mixes sounds
 * that differ in category, flags, sample rate and audio. The later tests cover an empty catalog, a
 * sound shorter than the longest window, and the shared demo reference from the fixtures.
 */
#include "analysis/loop_kit_reference.h"

#include <gtest/gtest.h>

#include <numeric>

#include "catalog/catalog.h"
#include "catalog/sound_fingerprint.h"
#include "support/loop_kit_fixtures.h"
#include "support/one_shot_sounds.h"

namespace {

// Takes the sound by value, so one `kick` can be labelled twice while the caller's copy stays
// unlabelled and can still be used for the fingerprint lookup.
km::Sample refEntry(km::Sample sound, const std::string& id, const std::string& category, const std::string& group) {
    sound.id = id;
    sound.category = category;
    sound.group = group;
    return sound;
}

std::size_t windowEntries(const km::LoopKitRef& ref, int window) { return ref.featureSets[window]->references().size(); }

TEST(LoopKitReference, WhoGivesTemplatesWindowsAndFingerprints) {
    km::Catalog catalog;
    const km::Sample kick = kmtest::kitKick();
    catalog.entries.push_back(refEntry(kick, "kick_a", "KICK", "Kick_House_Modern"));
    catalog.entries.push_back(refEntry(kick, "kick_b", "KICK", "Kick_House_Modern"));  // same audio
    km::Sample own = refEntry(kmtest::kitSnare(), "my_snare", "SNARE", "Snare_Main");
    own.own_sound = true;  // not confirmed
    catalog.entries.push_back(own);
    catalog.entries.push_back(refEntry(kmtest::demoVoice("CLAP", "Clap_Reflected"), "clap_r", "CLAP", "Clap_Reflected"));
    km::Sample low = refEntry(kmtest::measuredSound(kmtest::decayingTone(200.0, 0.3, 10.0, 6000), 6000), "low_rate",
                              "TOM", "Tom_Low");
    catalog.entries.push_back(low);
    km::Sample indexed = refEntry(kmtest::kitClosedHat(), "indexed_hat", "CLOSED_HAT", "Closed_Hat_Main");
    // Set before `push_back`, which stores a copy; a later change to `indexed` would not reach the
    // catalog.
    indexed.indexed = true;
    catalog.entries.push_back(indexed);
    catalog.finishIndex();

    const std::shared_ptr<const km::LoopKitRef> ref = km::buildLoopKitRef(catalog);
    ASSERT_EQ(ref->featureSets.size(), 4u);
    // Both kicks give a template and window entries; the clap gives window entries only.
    ASSERT_EQ(ref->templates.size(), 2u);
    for (const km::SpectrumTemplate& t : ref->templates) {
        EXPECT_EQ(t.category, "KICK");
        EXPECT_EQ(t.padClass, 0);
        EXPECT_NEAR(std::accumulate(t.spectrum.begin(), t.spectrum.end(), 0.0), 1.0, 1e-5);
    }
    // Two kicks plus the clap make three: identical audio is not merged here, unlike in the
    // fingerprint map.
    for (int w = 0; w < 4; ++w) EXPECT_EQ(windowEntries(*ref, w), 3u) << w;
    // Index 2 follows catalog order: the snare between the kicks and the clap adds no window
    // entry.
    EXPECT_EQ(ref->featureSets[0]->references()[2].group, "Clap_Reflected");
    // The first of two identical sounds holds the fingerprint; the unconfirmed own sound is
    // fingerprinted; the 6 kHz and the indexed sounds are passed over entirely.
    EXPECT_EQ(ref->fingerprints.at(km::soundFingerprint(kick)), "kick_a");
    EXPECT_EQ(ref->fingerprints.at(km::soundFingerprint(own)), "my_snare");
    EXPECT_EQ(ref->fingerprints.count(km::soundFingerprint(low)), 0u);
    EXPECT_EQ(ref->fingerprints.count(km::soundFingerprint(indexed)), 0u);
    // Six entries, less one repeated kick and two passed over, leave the kick, the snare and the
    // clap.
    EXPECT_EQ(ref->fingerprints.size(), 3u);
}

TEST(LoopKitReference, ShortSoundsAndAnEmptyCatalog) {
    km::Catalog empty;
    const auto none = km::buildLoopKitRef(empty);
    EXPECT_TRUE(none->templates.empty());
    ASSERT_EQ(none->featureSets.size(), 4u);
    // The four sets exist even without sounds, so a window index from 0 to 3 stays valid.
    for (const auto& set : none->featureSets) EXPECT_TRUE(set->empty());
    EXPECT_TRUE(none->fingerprints.empty());

    // A 60 ms hat still gives a 400 ms window entry (its slice ends at the sound's end).
    km::Catalog shortOne;
    km::Sample hat = kmtest::measuredSound(kmtest::noiseHit(0.06, 60.0, 7));
    shortOne.entries.push_back(refEntry(hat, "short_hat", "CLOSED_HAT", "Closed_Hat_Main"));
    const auto ref = km::buildLoopKitRef(shortOne);
    EXPECT_EQ(ref->templates.size(), 1u);
    EXPECT_EQ(ref->templates[0].padClass, 2);
    EXPECT_EQ(windowEntries(*ref, 3), 1u);
}

TEST(LoopKitReference, TheDemoLibraryGivesTemplatesOfEveryPadClass) {
    const km::LoopKitRef& ref = kmtest::loopKitReference();
    int perClass[4] = {};
    // `padClass` indexes a four-element array, so each template must hold a class from 0 to 3.
    for (const km::SpectrumTemplate& t : ref.templates) ++perClass[t.padClass];
    for (int c = 0; c < 4; ++c) EXPECT_GT(perClass[c], 0) << c;
}

}  // namespace
