#include "loop_print/loop_text.h"

#include <gtest/gtest.h>

namespace km::looptext {
namespace {

Note textHit(int step, int vel, int ratchet = 1) {
    Note hit(step, vel, false, 0.0f);
    hit.ratchet = ratchet;
    return hit;
}

TEST(LoopText, HitsShowTheirWeightOnTheGridWithBarsAndBeats) {
    Loop loop;
    Track kick;
    kick.id = "kick";
    kick.notes = {textHit(0, 120), textHit(4, 90), textHit(10, 40), textHit(31, 80, 3), textHit(40, 100)};
    EXPECT_EQ(stepGrid(loop, kick.notes), "|X...:x...:..o.:....|....:....:....:...R|");

    loop.bars = 1;
    loop.steps_per_bar = 12;
    loop.beat_steps = 3;
    EXPECT_EQ(stepGrid(loop, kick.notes), "|X..:.x.:...:.o.|");
}

TEST(LoopText, TheLoudestHitOfAStepShows) {
    Loop loop;
    Track hat;
    hat.notes = {textHit(2, 30), textHit(2, 110), textHit(2, 60), textHit(5, 30), textHit(5, 60)};
    EXPECT_EQ(stepGrid(loop, hat.notes).substr(0, 10), "|..X.:.x..");
}

TEST(LoopText, TheDescriptionHasAHeaderAPartLineAGridAndTheWarnings) {
    Loop loop;
    loop.genre = "techno";
    loop.seed = 7;
    loop.bpm = 130.0f;
    Track kick;
    kick.id = "kick";
    kick.group = "Kick_Techno_Modern";
    kick.sample = "Kick_Techno_Modern_1";
    kick.rhythm = "four";
    kick.notes = {textHit(0, 120)};
    kick.has_b = true;
    kick.notes_b = {textHit(1, 120)};
    loop.tracks.push_back(kick);
    loop.warnings.push_back("Ride: no eligible samples on disk, part left out");
    const std::string text = describeLoop(loop);
    EXPECT_EQ(text.rfind("techno  seed 7  130.0 BPM", 0), 0u) << text;
    EXPECT_NE(text.find("kick        kick  Kick_Techno_Modern  Kick_Techno_Modern_1  level 100.0"), std::string::npos) << text;
    EXPECT_NE(text.find("rhythm four\n            |X...:"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  bars 3-4  |.X..:"), std::string::npos) << text;
    EXPECT_NE(text.find("warning: Ride: no eligible samples on disk, part left out\n"), std::string::npos);
}

}  // namespace
}  // namespace km::looptext
