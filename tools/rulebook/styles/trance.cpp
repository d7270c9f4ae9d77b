// Trance. A straight four-on-the-floor at 134-150 BPM, the clap or snare on two and four and the
// open hat on every off-beat; the closed hats run in sixteenths and the ride lifts the breakdowns
// back in. Fills are long snare rolls and cymbal swells.
// - trance: classic uplifting, clap on two and four, ride on the off-beat;
// - psytrance: short, tight kick that leaves the off-beats to the rolling bass, sixteenth hats;
// - modern trance: punchy, clean, with a percussion layer;
// - 2000s trance: snare and clap layered, a ride and crashes everywhere;
// - hard trance: 145-155 BPM, harder kick, busy off-beat hats.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

void tranceKick(StyleDef& s, const char* families) {
    s.parts.push_back(part("kick", "kick", "KICK").fam(families).gainPct(100).straight().fixedRhythm()
                          .pat("four", 1, "9...9...9...9..."));
}

void trancePacks(StyleDef& s) {
    s.wp5.mode = "kick";
    s.wp5.roles = pumpHard();
    s.wp5.reverseClap[0] = 12;
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 6)};
    s.fills.accentCurvePct = accentDownbeat16();
}

StyleDef trance() {
    StyleDef s = makeStyle(Family::Trance, "trance", "Trance", {130, 145, 138}, {0, 50, 50},
                           "A straight four-on-the-floor with the clap on two and four, an open hat on every "
                           "off-beat and rolling sixteenth closed hats; the ride returns for the lift.");
    tranceKick(s, "Kick_Trance_Classic 50, Kick_Trance_Modern 35, Kick_Trance_Reflected 15");
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Main 50, Clap_Reflected 30, Clap_Classic 20")
                          .gainPct(52).straight()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+pickup", 1, "....9.......9..5"));
    s.parts.push_back(part("snare", "snare", "SNARE").pres(40).fam("Snare_Main 100")
                          .fam3("Snare_Dance_Main 60, Snare_Dance_Tight 40").gainPct(44).straight()
                          .pat("2-4", 4, "....8.......8...")
                          .pat("roll-in", 1, "....8.......8666"));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
                          .gainPct(22).straight()
                          .pat("16ths", 2, "3636363636363636")
                          .pat("offbeat16", 1, "..68..68..68..68"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 80, Open_Hat_Clean 20")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    s.parts.push_back(part("ride", "ride", "RIDE").pres(50).fam("Ride_Main 100").gainPct(22).straight()
                          .pat("offbeat", 2, "..7...7...7...7.")
                          .pat("8ths", 1, "5.7.5.7.5.7.5.7."));
    trancePacks(s);
    s.wp3.p4 = 32;
    s.fills.legacyWeights = {30, 8, 22, 16, 4, 10, 8, 2};
    return s;
}

StyleDef psytrance() {
    StyleDef s = makeStyle(Family::Trance, "psytrance", "Psytrance", {135, 150, 143}, {0, 50, 50},
                           "A short, tight kick on every beat that leaves the off-beats to the rolling bass; "
                           "sixteenth hats, an open hat on the off-beat and a clap or snare on two and four.");
    tranceKick(s, "Kick_Trance_Acid 50, Kick_Trance_Modern 30, Kick_Techno_Modern 20");
    s.parts.push_back(part("clap", "clap", "CLAP").pres(80).fam("Clap_Main 50, Clap_Reflected 50")
                          .gainPct(48).straight()
                          .pat("2-4", 3, "....9.......9...")
                          .pat("4-only", 1, "............9..."));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
                          .gainPct(22).straight()
                          .pat("16ths", 2, "4747474747474747")
                          .pat("gallop", 1, "..67..67..67..67"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 60, Open_Hat_Dark 40")
                          .gainPct(28).straight()
                          .pat("offbeat", 3, "..9...9...9...9.")
                          .pat("late", 1, "...8...8...8...8"));
    s.parts.push_back(part("perc1", "perc_high", "PERC").pres(50).fam("Perc_High 60, Perc_Main 40")
                          .gainPct(20).straight()
                          .pat("zaps", 1, "...6...6..6...6."));
    trancePacks(s);
    s.wp6.swing = false;
    crashRule(s, 26, 20, crashElectronic());
    s.fills.weights = fillWeights("26 6 24 18 2 10 6 2 2 2 8");
    return s;
}

StyleDef modernTrance() {
    StyleDef s = makeStyle(Family::Trance, "modern_trance", "Modern Trance", {130, 142, 138}, {0, 50, 50},
                           "A punchy, clean four-on-the-floor with a clap on two and four, off-beat open hats, "
                           "sixteenth closed hats and a light percussion layer for drive.");
    tranceKick(s, "Kick_Trance_Modern 60, Kick_Trance_Reflected 25, Kick_Techno_Modern 15");
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Reflected 45, Clap_Main 40, Clap_Heavy 15")
                          .gainPct(52).straight()
                          .pat("2-4", 3, "....9.......9...")
                          .pat("2-4+pickup", 1, "....9.......9..5"));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 50, Closed_Hat_Clean 50")
                          .gainPct(22).straight()
                          .pat("16ths", 2, "3636363636363636")
                          .pat("offbeat16", 1, "..68..68..68..68"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(30).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    s.parts.push_back(part("ride", "ride", "RIDE").pres(40).fam("Ride_Main 100").gainPct(20).straight()
                          .pat("offbeat", 1, "..7...7...7...7."));
    s.parts.push_back(part("perc1", "perc_high", "PERC").pres(45).fam("Perc_High 70, Perc_Main 30")
                          .gainPct(20).straight()
                          .pat("drive", 2, ".5...5...5...5..")
                          .pat("drive-b", 1, ".5.5...5.5...5.."));
    trancePacks(s);
    s.wp3.p4 = 30;
    return s;
}

StyleDef trance2000s() {
    StyleDef s = makeStyle(Family::Trance, "trance_2000s", "2000s Trance", {132, 145, 138}, {0, 50, 50},
                           "The early-2000s sound: a fat four-on-the-floor, snare and clap layered on two and "
                           "four, off-beat open hats, a ride over the off-beats and crashes at every phrase.");
    tranceKick(s, "Kick_Trance_Classic 70, Kick_Trance_Reflected 30");
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Classic 50, Clap_Main 50")
                          .gainPct(50).straight()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+flam", 1, "....9......59..."));
    s.parts.push_back(part("snare", "snare", "SNARE").pres(70).fam("Snare_Main 100")
                          .gainPct(46).straight()
                          .pat("2-4", 3, "....8.......8...")
                          .pat("2-4+roll", 1, "....8.......8.66"));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
                          .gainPct(22).straight()
                          .pat("16ths", 2, "3636363636363636")
                          .pat("8ths", 1, "5.7.5.7.5.7.5.7."));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    s.parts.push_back(part("ride", "ride", "RIDE").pres(60).fam("Ride_Main 100").gainPct(22).straight()
                          .pat("offbeat", 2, "..7...7...7...7.")
                          .pat("8ths", 1, "5.7.5.7.5.7.5.7."));
    s.parts.push_back(part("crash", "crash", "CRASH").pres(30).fam("Crash_Main 60, Crash_Classic 40")
                          .gainPct(34).straight()
                          .pat("phrase", 1, "8...............", "................"));
    trancePacks(s);
    s.wp3.p4 = 36;
    return s;
}

StyleDef hardTrance() {
    StyleDef s = makeStyle(Family::Trance, "hard_trance", "Hard Trance", {140, 160, 148}, {0, 50, 50},
                           "A harder, faster four-on-the-floor with a heavy clap on two and four, busy off-beat "
                           "hats and a driving ride; the rolls are long and loud.");
    tranceKick(s, "Kick_Trance_Hard 60, Kick_Techno_Hard 25, Kick_Trance_Classic 15");
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Heavy 60, Clap_Main 40")
                          .gainPct(54).straight()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+push", 1, "....9.......9..7"));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 100")
                          .gainPct(24).straight()
                          .pat("16ths", 2, "4747474747474747")
                          .pat("offbeat16", 1, "..79..79..79..79"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    s.parts.push_back(part("ride", "ride", "RIDE").pres(55).fam("Ride_Main 100").gainPct(24).straight()
                          .pat("offbeat", 2, "..8...8...8...8.")
                          .pat("quarters", 1, "8...8...8...8..."));
    trancePacks(s);
    s.wp3.p4 = 34;
    s.fills.intensity = {15, 45, 40};
    return s;
}

}  // namespace

std::vector<StyleDef> tranceStyles() {
    return {trance(), psytrance(), modernTrance(), trance2000s(), hardTrance()};
}

}  // namespace km::rulebook
