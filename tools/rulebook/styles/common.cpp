/*
 * Turns a family and a few style facts into a StyleDef filled with that family's defaults, and
 * supplies the ready-made curves, tables and bank lists that style builders put on top. makeStyle
 * looks the family up in one constant table, parses its text entries and clamps the swing range.
 * The builders then replace single fields, so makeStyle has to run before helpers such as
 * crashRule. The only shared state is constant tables built on first use; unknown families,
 * unknown ear candy names and wrong fill counts end in an exception.
 */
#include "styles/common.h"

#include <algorithm>
#include <stdexcept>

namespace km::rulebook {

namespace {

// One row of defaults per family. The fills and shaker mode stay as text and are parsed when
// makeStyle uses the row, so a mistake in them shows only when a style of that family is built.
struct FamilyHabits {
    Family family;
    const char* name;
    const char* templateName;
    const char* fills;
    std::array<double, 3> intensity;
    double p2bar;
    std::vector<std::string> forbidden;
    const char* shakerMode;
    double crashP4;
};

// Fill habits: a house loop lifts with open hats and snare rolls, techno drops the kick, trance
// builds with rolls and swells, bass music stutters and goes half-time, hip-hop rolls its hats
// and drops the kick, the Latin, African, Arabic and South Asian families fill on toms and hand
// percussion with flams, the band-born families (disco, pop, jazz) fill on toms and snare.
const std::vector<FamilyHabits>& habits() {
    // Static, so the rows are built once and the references that habitsOf hands out stay valid.
    // The rows are found by their family value, and their order does not matter.
    static const std::vector<FamilyHabits> table = {
        {Family::House, "House", "house", "20 8 12 16 3 8 16 6 6 5 6", {40, 50, 10}, 0.25,
         {"Kick_Hardstyle", "Kick_World_Asian", "Kick_Dubstep", "Snare_BassHeavy"}, "fast 65, open 35", 24},
        {Family::Techno, "Techno", "techno", "10 12 14 22 5 14 10 3 4 6 10", {35, 50, 15}, 0.2,
         {"Kick_BigRoom", "Kick_Hardstyle", "Kick_World_African", "Kick_World_Asian"}, "fast 80, open 20", 22},
        {Family::Trance, "Trance", "trance", "30 6 22 14 3 8 8 2 3 2 6", {25, 50, 25}, 0.3,
         {"Kick_World_African", "Kick_World_Asian", "Kick_LoFi", "Snare_LoFi"}, "fast 85, open 15", 30},
        {Family::HardDance, "Hard Dance", "hard", "28 6 18 20 4 12 6 2 2 2 6", {15, 45, 40}, 0.3,
         {"Kick_LoFi", "Kick_World_African", "Kick_World_Asian", "Snare_LoFi"}, "fast 90, open 10", 30},
        {Family::BreaksBass, "Breaks & Bass", "bass", "20 10 8 10 16 20 4 4 4 4 8", {30, 50, 20}, 0.25,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_World_Asian"}, "fast 75, open 25", 20},
        {Family::HipHop, "Hip-hop & Trap", "hiphop", "8 6 4 24 12 20 4 6 4 2 16", {40, 45, 15}, 0.2,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard", "Kick_Techno_Hyper"}, "fast 70, open 30", 12},
        {Family::Latin, "Latin & Caribbean", "latin", "8 26 4 12 4 6 8 14 6 18 4", {40, 50, 10}, 0.25,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard", "Kick_Techno_Industrial"}, "fast 60, open 40", 14},
        {Family::Africa, "Africa", "afro", "6 26 4 12 4 6 8 12 6 22 4", {40, 50, 10}, 0.25,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard", "Kick_Techno_Industrial"}, "fast 45, open 55", 12},
        {Family::Arabic, "Arabic & Turkish", "arabic", "6 28 4 10 4 6 4 16 8 24 2", {45, 45, 10}, 0.3,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard", "Kick_Fractured"}, "fast 70, open 30", 8},
        {Family::SouthAsia, "South Asia", "world", "8 26 4 12 4 6 6 14 8 20 4", {40, 50, 10}, 0.3,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard"}, "fast 70, open 30", 14},
        {Family::DiscoFunk, "Disco & Funk", "disco", "22 24 14 8 6 4 12 4 4 4 4", {40, 50, 10}, 0.3,
         {"Kick_Hardstyle", "Kick_Techno_Hard", "Kick_Dubstep", "Kick_Fractured"}, "fast 70, open 30", 20},
        {Family::PopRock, "Pop & Rock", "pop", "26 32 14 6 8 4 6 4 4 2 4", {35, 50, 15}, 0.35,
         {"Kick_Hardstyle", "Kick_Techno_Hard", "Kick_Dubstep", "Kick_World_Asian"}, "fast 75, open 25", 26},
        {Family::DowntempoJazz, "Downtempo & Jazz", "chill", "14 22 12 12 10 4 6 4 4 6 6", {55, 40, 5}, 0.2,
         {"Kick_Hardstyle", "Kick_BigRoom", "Kick_Techno_Hard", "Kick_Techno_Industrial"}, "fast 55, open 45", 12},
    };
    return table;
}

const FamilyHabits& habitsOf(Family family) {
    for (const FamilyHabits& h : habits()) {
        if (h.family == family) return h;
    }
    // Reached when a Family value has no row, so a new family needs one before familyName or
    // makeStyle can be used with it.
    throw std::runtime_error("unknown family");
}

// The beat position of each step of a 16-step bar: 0 on the beat, then e, and, a.
std::vector<double> byPosition(double one, double e, double andStep, double a) {
    // The four values repeat across the bar: step 6 gives 6 % 4 = 2 and takes the "and" value.
    std::vector<double> curve;
    for (int step = 0; step < 16; ++step) {
        const double v[] = {one, e, andStep, a};
        curve.push_back(v[step % 4]);
    }
    return curve;
}

}  // namespace

const char* familyName(Family family) {
    return habitsOf(family).name;
}

// Reads exactly eleven numbers parted by spaces; too few or too many throw.
std::array<double, 11> fillWeights(std::string_view text) {
    std::array<double, 11> out{};
    std::size_t i = 0;
    std::string number;
    auto flush = [&]() {
        // An empty buffer means a leading, trailing or doubled space, which is skipped and not
        // counted as a value.
        if (number.empty()) return;
        // Checked before the write, so a twelfth number throws instead of running past the array.
        if (i >= out.size()) throw std::runtime_error("more than eleven fill weights");
        out[i++] = std::stod(number);
        number.clear();
    };
    for (const char c : text) {
        if (c == ' ') {
            flush();
        } else {
            number += c;
        }
    }
    // The last number usually has no space after it and would be lost without this call.
    flush();
    if (i != out.size()) throw std::runtime_error("fill weights need eleven values");
    return out;
}

// Fields not set here keep StyleDef's own defaults. The family's name, not the enum value, is what
// the style stores.
StyleDef makeStyle(Family family, std::string id, std::string name, Tempo tempo, Swing swing, std::string description) {
    const FamilyHabits& h = habitsOf(family);
    StyleDef s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.family = h.name;
    s.tempo = tempo;
    s.swing = swing;
    s.description = std::move(description);
    s.fills.weights = fillWeights(h.fills);
    s.fills.intensity = h.intensity;
    s.fills.p2bar = h.p2bar;
    s.wp2.templateName = h.templateName;
    s.wp2.forbidden = h.forbidden;
    s.wp2.shakerMode = weights(h.shakerMode);
    s.wp2.rimshotPercBanks = weights("Snare_Rimshot 100");
    s.wp3.p4 = h.crashP4;
    s.wp6.swing = true;
    s.wp6.chancePct = swing.activationPct;
    // Keeps the range within 50 to 75 and the upper end no lower than the lower one. Swing bounds
    // of 45 and 48 give 50 and 50; bounds of 55 and 64 pass unchanged.
    s.wp6.minPct = std::max(50.0, swing.ratioLoPct);
    s.wp6.maxPct = std::min(75.0, std::max(s.wp6.minPct, swing.ratioHiPct));
    return s;
}

// The "and" gets the peak of 108, above the 96 on the beat.
std::vector<double> accentOffbeat16() {
    return byPosition(96, 74, 108, 80);
}

std::vector<double> accentDownbeat16() {
    return byPosition(108, 80, 94, 84);
}

std::vector<double> accentSwing16() {
    return byPosition(104, 70, 96, 86);
}

std::vector<double> accentClave16() {
    std::vector<double> curve(16, 86);
    // Five accents with gaps of 3, 3, 4, 2 and 4 steps, 16 in all; the other eleven steps stay at
    // 86.
    for (const int step : {0, 3, 6, 10, 12}) curve[static_cast<std::size_t>(step)] = 110;
    return curve;
}

// For bars that are not sixteen steps long: 12 steps with 3 to a beat puts the lead value on 0, 3,
// 6 and 9. beatSteps must not be zero, as it is the divisor.
std::vector<double> accentBeats(int stepsPerBar, int beatSteps, double lead, double rest) {
    std::vector<double> curve;
    for (int step = 0; step < stepsPerBar; ++step) curve.push_back(step % beatSteps == 0 ? lead : rest);
    return curve;
}

// The middle of three tables with the same eleven roles. Every number lies above its counterpart
// in pumpGentle and below the one in pumpHard, so keep that order when tuning one of them.
std::vector<std::pair<std::string, RolePump>> pumpClub() {
    return {
        {"closed_hat", {72, 35, 65}}, {"open_hat", {8, 10, 25}},     {"shaker_fast", {64, 25, 50}},
        {"shaker_open", {34, 20, 40}}, {"perc_low", {60, 35, 65}},   {"perc_mid", {55, 25, 50}},
        {"perc_high", {55, 25, 50}},  {"tom", {26, 20, 35}},         {"ride", {47, 25, 55}},
        {"crash", {30, 20, 40}},      {"non_backbeat_snare", {13, 15, 25}},
    };
}

std::vector<std::pair<std::string, RolePump>> pumpHard() {
    return {
        {"closed_hat", {80, 45, 75}}, {"open_hat", {20, 20, 40}},    {"shaker_fast", {70, 35, 60}},
        {"shaker_open", {45, 25, 50}}, {"perc_low", {70, 40, 70}},   {"perc_mid", {62, 30, 60}},
        {"perc_high", {62, 30, 60}},  {"tom", {35, 25, 45}},         {"ride", {60, 35, 65}},
        {"crash", {45, 30, 55}},      {"non_backbeat_snare", {20, 20, 35}},
    };
}

std::vector<std::pair<std::string, RolePump>> pumpGentle() {
    return {
        {"closed_hat", {45, 15, 35}}, {"open_hat", {5, 8, 18}},      {"shaker_fast", {40, 12, 30}},
        {"shaker_open", {20, 10, 25}}, {"perc_low", {35, 15, 35}},   {"perc_mid", {30, 12, 30}},
        {"perc_high", {30, 12, 30}},  {"tom", {12, 10, 20}},         {"ride", {25, 12, 30}},
        {"crash", {15, 10, 25}},      {"non_backbeat_snare", {6, 8, 15}},
    };
}

Weights crashElectronic() {
    return weights("Crash_Main 45, Crash_Classic 35, Crash_Light 20");
}

Weights crashAcoustic() {
    return weights("Crash_Acoustic 60, Crash_Light 25, Crash_Classic 15");
}

Weights crashLoFi() {
    return weights("Crash_LoFi 55, Crash_Light 25, Crash_Acoustic 20");
}

// Names five banks where the other crash lists have three, with Crash_Light leading at 40.
Weights crashMinimal() {
    return weights("Crash_Acoustic 7, Crash_Classic 27, Crash_Light 40, Crash_LoFi 5, Crash_Main 21");
}

// The caller chooses only the name and percentage; bank, role and gain range come from the table.
EarCandy ear(const std::string& name, double pct) {
    struct Usual {
        const char* name;
        const char* bank;
        const char* role;
        double gainLo;
        double gainHi;
    };
    static const Usual usual[] = {
        {"cowbell_main", "Perc_Cowbell_Main", "perc_mid", 14, 26},
        {"glass", "Perc_Glass", "perc_mid", 12, 23},
        {"high_bell", "Perc_High_Bell", "perc_high", 10, 22},
        {"clave", "Perc_High_Clave", "perc_high", 12, 23},
        {"mid_sweet", "Perc_Mids_Sweet", "perc_mid", 10, 22},
        {"cowbell_phonk", "Perc_Cowbell_Phonk", "perc_mid", 16, 28},
    };
    for (const Usual& u : usual) {
        if (name == u.name) return EarCandy{name, u.bank, u.role, pct, u.gainLo, u.gainHi};
    }
    // A misspelt name stops the build of the style instead of dropping the sound unnoticed.
    throw std::runtime_error("no usual ear candy named " + name);
}

// Changes three fields of wp3 and the separate crashCap, and leaves the rest of wp3 as it was.
// Call it after makeStyle, which would otherwise supply the family's p4.
void crashRule(StyleDef& style, double p4, double cap, const Weights& banks, double gain) {
    style.wp3.p4 = p4;
    style.crashCap = cap;
    style.wp3.banks = banks;
    style.wp3.gain = gain;
}

}  // namespace km::rulebook
