// The sound map overlay from its draw list and through the harness: where the dots lie on the
// plot, the 600 dots at most, a pick on a locked part and in second-sound mode, the points made
// again for a newly installed catalog, and the map closing when its part or the catalog goes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/sound_features.h"
#include "support/fake_catalog.h"
#include "support/overlay_frames.h"
#include "support/probe_root.h"
#include "ui/palette.h"

namespace {

using platform::DrawCall;

// A sound of `category` whose lowest band is at `low` and highest at `high` (the brightness, when
// its audio is not in memory: a cut in memory is measured afresh), audible for `audibleMs` (the
// length); with a short cut of audio in memory, so that it can be heard, or released.
km::Sample mapSound(const std::string& id, const std::string& category, float low, float high, double audibleMs,
                    bool inMemory = true) {
    km::Sample s = kmtest::librarySound(id, id, category);
    if (inMemory) s.left.assign(64, 0.25f);
    s.pcm_released = !inMemory;
    s.sample_rate = 44100;
    s.frames = 64;
    s.features.assign(km::kSoundFeatureCount, -4.0f);
    s.features[0] = low;
    s.features[8] = high;
    s.attack_ms = 2.0;
    s.end_ms = 2.0 + audibleMs;
    return s;
}

class SoundMapPanel : public kmtest::FirstLoopEditorTest {
protected:
    // The panel is 980 x 600 in the middle of the 1280 x 760 editor; the plot M inside it.
    static constexpr float ML = 190.0f, MT = 176.0f, MR = 1090.0f, MB = 616.0f;

    void SetUp() override {
        kmtest::FirstLoopEditorTest::SetUp();
        harness().root().tourStep = -1;
        savedCatalog_ = plugin().catalog;
        part_ = plugin().project.tracks.front().id;
        category_ = plugin().project.tracks.front().category;
    }
    void TearDown() override {
        harness().root().soundMapOpen = false;
        plugin().catalog = savedCatalog_;
    }

    // Installs a catalog of a dark short, a bright long and a middle sound of the part's category,
    // and opens the map on the part.
    const platform::RecordingGraphics& openOnThreeSounds(bool second = false, bool inMemory = true) {
        install({mapSound("dark_short", category_, 0.0f, -4.0f, 10.0, inMemory),
                 mapSound("bright_long", category_, -4.0f, 0.0f, 1000.0, inMemory),
                 mapSound("middle", category_, -1.0f, -1.0f, 100.0, inMemory)});
        harness().root().openSoundMap(part_, second);
        return harness().frame();
    }
    void install(std::vector<km::Sample> sounds) { plugin().catalog = kmtest::catalogOf(std::move(sounds)); }
    km::Track& part() { return *km::findTrack(plugin().project, part_); }
    // The subtitle counting `points`, cut at 159 characters.
    std::string subtitle(int points) {
        return (harness().root().partLabel(part()) + ": " + std::to_string(points) +
                " sounds. Left dark, right bright; bottom short, top long. Click to use, the speaker icon listens first.")
            .substr(0, 159);
    }
    // The circles of `kind` centred on the plot, in drawing order; on the panel only, not the
    // circles of the panels under its shade.
    static std::vector<const DrawCall*> dots(const platform::RecordingGraphics& frame,
                                             DrawCall::Kind kind = DrawCall::Kind::FillCircle) {
        std::vector<const DrawCall*> found;
        for (const DrawCall* call : kmtest::callsOnCard(frame, kind))
            if (call->x[0] >= ML && call->x[0] <= MR && call->y[0] >= MT && call->y[0] <= MB) found.push_back(call);
        return found;
    }

    std::string part_;
    std::string category_;

private:
    std::shared_ptr<const km::Catalog> savedCatalog_;
};

TEST_F(SoundMapPanel, DotsLieDarkToBrightAndShortToLongSixteenInsideThePlot) {
    const platform::RecordingGraphics& frame = openOnThreeSounds(false, false);
    const auto drawn = dots(frame);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_FLOAT_EQ(drawn[0]->x[0], ML + 16);  // x 0, y 0
    EXPECT_FLOAT_EQ(drawn[0]->y[0], MB - 16);
    EXPECT_FLOAT_EQ(drawn[1]->x[0], MR - 16);  // x 1, y 1
    EXPECT_FLOAT_EQ(drawn[1]->y[0], MT + 16);
    EXPECT_FLOAT_EQ(drawn[0]->radius, 3.2f);
    EXPECT_EQ(drawn[0]->color, kmui::roleColor(part().role).withAlpha(200));  // a library sound
    EXPECT_NE(frame.findText(subtitle(3)), nullptr);
    EXPECT_NE(frame.findText("SOUND MAP"), nullptr);
    // A dot's region carries the sound's name; the map closes by its button.
    EXPECT_EQ(harness().rectOfTooltip(kmui::displaySoundName("dark_short")),
              platform::Rect(ML + 16 - 5, MB - 16 - 5, ML + 16 + 5, MB - 16 + 5));
    harness().clickText("Close");
    EXPECT_FALSE(harness().root().soundMapOpen);
}

TEST_F(SoundMapPanel, EqualBrightnessPutsEveryDotOnTheCentreLineAndAtMostSixHundredAreDrawn) {
    std::vector<km::Sample> sounds;
    for (int i = 0; i < 700; ++i)
        sounds.push_back(mapSound("even_" + std::to_string(i), category_, -1.0f, -1.0f, 10.0 + i));
    install(std::move(sounds));
    harness().root().openSoundMap(part_, false);
    const platform::RecordingGraphics& frame = harness().frame();
    const auto drawn = dots(frame);
    ASSERT_EQ(drawn.size(), 600u);
    for (const DrawCall* dot : drawn) ASSERT_FLOAT_EQ(dot->x[0], (ML + MR) / 2);
    EXPECT_NE(frame.findText(subtitle(600)), nullptr);
}

TEST_F(SoundMapPanel, ALockedPartKeepsItsSoundButHearsItAndSecondSoundModeSetsTheLayer) {
    Kestomar& k = plugin();
    openOnThreeSounds();
    part().lock_sample = true;
    const std::string before = part().sample;
    const int played = k.previewCounter.load();
    harness().clickTooltip(kmui::displaySoundName("bright_long"));
    EXPECT_EQ(part().sample, before);
    EXPECT_EQ(k.statusText, "This part's sound is locked. Unlock it to change the sound.");
    EXPECT_EQ(k.previewCounter.load(), played + 1) << "heard all the same";
    EXPECT_TRUE(harness().root().soundMapOpen);

    harness().root().openSoundMap(part_, true);
    const platform::RecordingGraphics& frame = harness().frame();
    EXPECT_NE(frame.findText("PICK A SECOND SOUND"), nullptr);
    harness().clickTooltip(kmui::displaySoundName("bright_long"));
    EXPECT_EQ(part().layer, "bright_long");
    EXPECT_EQ(k.previewCounter.load(), played + 2);
    // The picked dot is current: white, radius 5, with a ring; the focus line names it.
    const platform::RecordingGraphics& picked = harness().frame();
    const auto drawn = dots(picked);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1]->color, kmui::colText);
    EXPECT_FLOAT_EQ(drawn[1]->radius, 5.0f);
    EXPECT_EQ(dots(picked, DrawCall::Kind::StrokeCircle).size(), 1u);
    EXPECT_NE(picked.findText(kmui::displaySoundName("bright_long")), nullptr);
}

TEST_F(SoundMapPanel, ANewlyInstalledCatalogGivesNewPointsAndAMissingPartOrCatalogClosesTheMap) {
    openOnThreeSounds();
    // The same sounds but one, in a catalog of its own: the next frame counts again.
    install({mapSound("dark_short", category_, 0.0f, -4.0f, 10.0), mapSound("bright_long", category_, -4.0f, 0.0f, 1000.0)});
    EXPECT_EQ(dots(harness().frame()).size(), 2u);

    plugin().catalog.reset();
    harness().frame();
    EXPECT_FALSE(harness().root().soundMapOpen);

    openOnThreeSounds();
    harness().root().selectedPart = "no such part";
    harness().frame();
    EXPECT_FALSE(harness().root().soundMapOpen);
}

}  // namespace
