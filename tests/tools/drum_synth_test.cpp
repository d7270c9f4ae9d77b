#include "demo_library/sound_recipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace km::synth {
namespace {

DrumSound render(const std::string& category, const std::string& group, int variant) {
    const SoundRecipe r = recipeFor(category, group, variant);
    return renderDrum(r.voice, r.finish, soundSeed(group, variant));
}

std::vector<double> monoOf(const DrumSound& s) {
    std::vector<double> m(s.left.size());
    for (std::size_t i = 0; i < m.size(); ++i) m[i] = 0.5 * (static_cast<double>(s.left[i]) + s.right[i]);
    return m;
}

double peakOf(const DrumSound& s) {
    double p = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i) p = std::max({p, std::fabs(double(s.left[i])), std::fabs(double(s.right[i]))});
    return p;
}

double ms(std::size_t frames) { return 1000.0 * static_cast<double>(frames) / kSampleRate; }

// What an ear tells apart quickly: how low, how bright, how long, how soon.
struct Features {
    double attackMs;    // first mono frame at 10 % of the peak
    double lowShare;    // energy share under a 150 Hz one-pole low-pass
    double crossings;   // zero crossings per second in the 100 ms after the attack
    double decayMs;     // end of the last 10 ms window within 40 dB of the loudest
};

Features featuresOf(const DrumSound& s) {
    const std::vector<double> m = monoOf(s);
    double peak = 0.0;
    for (double x : m) peak = std::max(peak, std::fabs(x));
    Features f{};
    std::size_t a = 0;
    while (a < m.size() && std::fabs(m[a]) < 0.1 * peak) ++a;
    f.attackMs = ms(a);

    const double c = std::exp(-2.0 * kPi * 150.0 / kSampleRate);
    double y = 0.0, low = 0.0, all = 0.0;
    for (double x : m) {
        y += (x - y) * (1.0 - c);
        low += y * y;
        all += x * x;
    }
    f.lowShare = all > 0.0 ? low / all : 0.0;

    const std::size_t b = std::min(m.size(), a + kSampleRate / 10);
    int z = 0;
    for (std::size_t k = a + 1; k < b; ++k) z += (m[k - 1] >= 0.0) != (m[k] >= 0.0);
    f.crossings = b > a ? z / (static_cast<double>(b - a) / kSampleRate) : 0.0;

    const std::size_t w = kSampleRate / 100;
    std::vector<double> rms;
    for (std::size_t i = 0; i + w <= m.size(); i += w) {
        double q = 0.0;
        for (std::size_t k = i; k < i + w; ++k) q += m[k] * m[k];
        rms.push_back(std::sqrt(q / w));
    }
    const double loudest = rms.empty() ? 0.0 : *std::max_element(rms.begin(), rms.end());
    std::size_t last = 0;
    for (std::size_t i = 0; i < rms.size(); ++i)
        if (rms[i] > 0.01 * loudest) last = i + 1;
    f.decayMs = ms(last * w);
    return f;
}

// Pitch from the zero crossings of the mono mix between two times, each crossing placed
// between its two frames so that a few cycles already give a close value.
double pitchBetween(const DrumSound& s, double fromMs, double toMs) {
    const std::vector<double> m = monoOf(s);
    const std::size_t a = static_cast<std::size_t>(fromMs * kSampleRate / 1000.0);
    const std::size_t b = std::min(m.size(), static_cast<std::size_t>(toMs * kSampleRate / 1000.0));
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t k = a + 1; k < b; ++k) {
        if ((m[k - 1] >= 0.0) == (m[k] >= 0.0)) continue;
        const double at = static_cast<double>(k - 1) + m[k - 1] / (m[k - 1] - m[k]);
        if (count++ == 0) first = at;
        last = at;
    }
    return count > 1 ? 0.5 * (count - 1) / ((last - first) / kSampleRate) : 0.0;
}

// Sample groups of every category, with the words that steer the voices.
const std::vector<std::pair<std::string, std::string>> kGroups{
    {"KICK", "Kick_House_Classic"},    {"KICK", "Kick_Trap"},          {"KICK", "Kick_Hardstyle"},
    {"KICK", "Kick_Acoustic_Room"},    {"KICK", "Kick_LoFi"},          {"KICK", "Kick_World_Asian"},
    {"CLAP", "Clap_Main"},             {"CLAP", "Clap_Trap_Short"},    {"CLAP", "Clap_Reflected"},
    {"SNAP", "Snap"},                  {"SNAP", "Snap_Reverb"},        {"SNARE", "Snare_Dance_Main"},
    {"SNARE", "Snare_Rimshot_808"},    {"SNARE", "Snare_BassHeavy"},   {"CLOSED_HAT", "Closed_Hat_Main"},
    {"CLOSED_HAT", "Closed_Hat_Tamb"}, {"OPEN_HAT", "Open_Hat_Main"},  {"OPEN_HAT", "Hat_Open_Acoustic"},
    {"SHAKER", "Shaker_Fast"},         {"SHAKER", "Shaker_Shell_Soft_Open"},
    {"RIDE", "Ride_Main"},             {"CRASH", "Crash_Main"},        {"CRASH", "Crash_LoFi"},
    {"TOM", "Tom_Acoustic"},           {"TOM", "Tom_EDM"},             {"PERC", "Perc_Cowbell_Main"},
    {"PERC", "Perc_High_Bell"},        {"PERC", "Perc_Main"},          {"PERC", "Perc_High_Tamb_Reverb"},
    {"PERC", "Perc_Unheard_Of"},       {"SOMETHING", "Odd_Group"},
};

TEST(DrumSynth, EverySoundPeaksJustBelowFullScaleAndStartsOnItsHit) {
    for (const auto& [category, group] : kGroups) {
        for (int variant : {0, 1, 5}) {
            SCOPED_TRACE(group + " #" + std::to_string(variant));
            const DrumSound s = render(category, group, variant);
            ASSERT_FALSE(s.left.empty());
            ASSERT_EQ(s.left.size(), s.right.size());
            for (std::size_t i = 0; i < s.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(s.left[i]) && std::isfinite(s.right[i])) << "frame " << i;
            EXPECT_NEAR(peakOf(s), kPeak, 1e-6);
            // The hit is at the start: only a clap's flams or a shaker's swell come before it.
            EXPECT_LE(featuresOf(s).attackMs, s.preMs + 2.0);
            double firstMs = 0.0;  // loud enough to hear within the first millisecond
            for (std::size_t i = 0; i < kSampleRate / 1000; ++i)
                firstMs = std::max({firstMs, std::fabs(double(s.left[i])), std::fabs(double(s.right[i]))});
            EXPECT_GT(firstMs, 0.01 * kPeak) << "silence before the hit";
            // The tail fades to nothing, so a cut at the end never clicks.
            EXPECT_LT(std::fabs(s.left.back()) + std::fabs(s.right.back()), 1e-3f);
        }
    }
}

TEST(DrumSynth, SameNameSameBits) {
    for (const auto& [category, group] : kGroups) {
        const DrumSound a = render(category, group, 1);
        const DrumSound b = render(category, group, 1);
        EXPECT_EQ(a.left, b.left) << group;
        EXPECT_EQ(a.right, b.right) << group;
        EXPECT_EQ(a.preMs, b.preMs) << group;
    }
}

// FNV-1a over the 24-bit values a WAV file would hold: pins the exact sound on every machine.
std::uint64_t digest(const DrumSound& s) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        for (float x : {s.left[i], s.right[i]}) {
            const std::int64_t v = std::llround(static_cast<double>(x) * 8388607.0);
            for (int byte = 0; byte < 3; ++byte) {
                h ^= static_cast<std::uint64_t>((v >> (8 * byte)) & 0xFF);
                h *= 0x100000001B3ull;
            }
        }
    return h;
}

TEST(DrumSynth, SoundsAreThoseOfEveryOtherMachine) {
    // A change here means every user's demo library changes: make it on purpose only.
    struct Pinned {
        const char* category;
        const char* group;
        int variant;
        std::uint64_t digest;
    };
    const Pinned pinned[] = {
        {"KICK", "Kick_Techno_Modern", 0, 0xB648FDE63FE3A743ull},
        {"CLAP", "Clap_Natural", 1, 0x296878844B83E36Dull},
        {"CLOSED_HAT", "Hat_Closed_Basic", 0, 0x66E1C43DE7D164F8ull},
        {"CRASH", "Crash_Acoustic", 0, 0xB8BDA55626A3C9D3ull},
        {"PERC", "Perc_High_Bell", 1, 0x0A5BA35A8705BD2Bull},
        {"SHAKER", "Shaker_Sandy_Soft_Open", 0, 0x2F7C97B190186FE6ull},
    };
    for (const Pinned& p : pinned) {
        char text[19];
        std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(digest(render(p.category, p.group, p.variant))));
        char expected[19];
        std::snprintf(expected, sizeof expected, "0x%016llX", static_cast<unsigned long long>(p.digest));
        EXPECT_STREQ(text, expected) << p.group << " #" << p.variant;
    }
}

// What a producer hears first in each kind of sound.
struct Character {
    const char* category;
    const char* group;
    double lowMin, lowMax;          // energy share under 150 Hz
    double crossingsMin, crossingsMax;  // brightness, as zero crossings per second
    double decayMin, decayMax;      // ms to -40 dB
};

TEST(DrumSynth, EachKindSoundsLikeWhatItIs) {
    const Character table[] = {
        // kicks: low, dark, a few hundred ms; 808s ring long
        {"KICK", "Kick_House_Classic", 0.5, 1.0, 0, 1000, 150, 700},
        {"KICK", "Kick_Trap", 0.7, 1.0, 0, 600, 600, 2500},
        // snares and claps: mid and noise, short
        {"SNARE", "Snare_Dance_Main", 0.05, 0.5, 3000, 40000, 60, 400},
        {"CLAP", "Clap_Main", 0.0, 0.1, 3000, 40000, 100, 500},
        // hats: bright; closed ones short, open ones ring on
        {"CLOSED_HAT", "Closed_Hat_Main", 0.0, 0.02, 10000, 40000, 10, 150},
        {"OPEN_HAT", "Open_Hat_Main", 0.0, 0.02, 10000, 40000, 200, 1000},
        {"SHAKER", "Shaker_Fast", 0.0, 0.02, 8000, 40000, 50, 300},
        // cymbals: bright and long
        {"RIDE", "Ride_Main", 0.0, 0.05, 5000, 40000, 800, 4000},
        {"CRASH", "Crash_Main", 0.0, 0.05, 10000, 40000, 1000, 4000},
        // toms: low-mid bodies
        {"TOM", "Tom_Acoustic", 0.3, 1.0, 0, 1000, 200, 800},
        // percussion: tonal, in between
        {"PERC", "Perc_Cowbell_Main", 0.0, 0.2, 800, 5000, 80, 500},
        {"PERC", "Perc_High_Clave", 0.0, 0.05, 3000, 10000, 20, 150},
    };
    for (const Character& c : table) {
        for (int variant : {0, 1}) {
            SCOPED_TRACE(std::string(c.group) + " #" + std::to_string(variant));
            const Features f = featuresOf(render(c.category, c.group, variant));
            EXPECT_GE(f.lowShare, c.lowMin);
            EXPECT_LE(f.lowShare, c.lowMax);
            EXPECT_GE(f.crossings, c.crossingsMin);
            EXPECT_LE(f.crossings, c.crossingsMax);
            EXPECT_GE(f.decayMs, c.decayMin);
            EXPECT_LE(f.decayMs, c.decayMax);
        }
    }
}

TEST(DrumSynth, OpenHatsOutlastClosedHatsAndCrashesOutlastBoth) {
    const double closed = featuresOf(render("CLOSED_HAT", "Hat_Closed_Basic", 0)).decayMs;
    const double open = featuresOf(render("OPEN_HAT", "Hat_Open_Dance", 0)).decayMs;
    const double crash = featuresOf(render("CRASH", "Crash_Classic", 0)).decayMs;
    EXPECT_GT(open, 3.0 * closed);
    EXPECT_GT(crash, 2.0 * open);
}

TEST(DrumSynth, TonalSoundsSitOnTheNoteTheirNameCarries) {
    const std::pair<const char*, const char*> tonal[] = {
        {"KICK", "Kick_Trap"}, {"KICK", "Kick_HH_Classic"}, {"TOM", "Tom_Acoustic"}, {"TOM", "Tom_EDM"}};
    for (const auto& [category, group] : tonal) {
        for (int variant : {0, 1, 2}) {
            SCOPED_TRACE(std::string(group) + " #" + std::to_string(variant));
            const SoundRecipe r = recipeFor(category, group, variant);
            ASSERT_TRUE(r.noteToken);
            const DrumSound s = render(category, group, variant);
            ASSERT_GE(s.midiNote, 0);
            EXPECT_NEAR(tonalHz(r.voice), noteHz(s.midiNote), noteHz(s.midiNote) * 1e-9);
            // Once the pitch drop is over, the body rings at that note (within a sixth of a semitone).
            EXPECT_NEAR(pitchBetween(s, 150.0, 350.0) / noteHz(s.midiNote), 1.0, 0.01);
        }
    }
}

TEST(DrumSynth, TheSoundsOfOneGroupDiffer) {
    for (const auto& [category, group] : kGroups) {
        const DrumSound first = render(category, group, 0);
        const DrumSound second = render(category, group, 1);
        const Features a = featuresOf(first), b = featuresOf(second);
        // Different pitch, length or colour: at least one of them clearly.
        const bool differ = first.midiNote != second.midiNote || std::fabs(a.decayMs - b.decayMs) > 0.1 * a.decayMs ||
                            std::fabs(a.crossings - b.crossings) > 0.08 * a.crossings ||
                            first.left.size() != second.left.size();
        EXPECT_TRUE(differ) << group;
    }
}

TEST(DrumSynth, NameTokensFollowTheVoice) {
    EXPECT_TRUE(recipeFor("CLAP", "Clap_Natural", 0).preToken);  // flams before the main hand
    EXPECT_TRUE(recipeFor("SHAKER", "Shaker_Shell_Soft_Open", 0).preToken);  // a swell
    EXPECT_FALSE(recipeFor("SHAKER", "Shaker_Shell_Attack_Open", 0).preToken);
    EXPECT_TRUE(recipeFor("KICK", "Kick_Techno_Modern", 0).noteToken);
    EXPECT_FALSE(recipeFor("CLOSED_HAT", "Closed_Hat_Main", 0).noteToken);

    const DrumSound clap = render("CLAP", "Clap_Natural", 0);
    EXPECT_GE(clap.preMs, 10.0);
    EXPECT_LE(clap.preMs, 80.0);

    EXPECT_EQ(noteName(60), "C4");
    EXPECT_EQ(noteName(34), "A#1");
    EXPECT_EQ(noteName(23), "B0");
}

}  // namespace
}  // namespace km::synth
