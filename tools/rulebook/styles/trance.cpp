// Trance. A straight four-on-the-floor at 134-150 BPM, the clap or snare on two and four and the
// open hat on every off-beat; the closed hats run in sixteenths and the ride lifts the breakdowns
// back in. Fills are long snare rolls and cymbal swells.
// - trance: classic uplifting, clap on two and four, ride on the off-beat;
// - psytrance: short, tight kick that leaves the off-beats to the rolling bass, no ride; galloping
//   sixteenth hats, the off-beat often a short closed hat, zaps and ticks in the gaps;
// - modern trance: punchy and clean, closer to techno: a rim and percussion shuffle, little ride;
// - 2000s trance: snare and clap layered, eighth hats, a tambourine layer, a ride and crashes;
// - hard trance: 145-160 BPM, harder kick that rolls into the next bar, busy off-beat hats.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Appends the kick as one part whose only pattern lands on every beat, so the caller varies just
// the family list. Patterns here are strings of sixteen steps, one per sixteenth note, where a dot
// is a rest and a digit is a hit. Counting from 0, "9...9...9...9..." hits steps 0, 4, 8 and 12,
// step 2 is the first off-beat and step 4 is beat two. A new pattern must keep to sixteen
// characters to stay aligned with the others. The numbers in each family list add up to 100.
void tranceKick(StyleDef& s, const char* families) {
    s.parts.push_back(part("kick", "kick", "KICK").fam(families).gainPct(100).straight().fixedRhythm()
                          .pat("four", 1, "9...9...9...9..."));
}

// Writes the settings that all five styles share straight into the finished style. These are plain
// assignments, so the ear candy list and the accent curve replace what makeStyle left there
// instead of adding to it. A style that wants its own value for one of these fields has to set it
// after this call, or it is overwritten. Only the first reverseClap slot is touched.
void trancePacks(StyleDef& s) {
    s.wp5.mode = "kick";
    s.wp5.roles = pumpHard();
    s.wp5.reverseClap[0] = 12;
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 6)};
    s.fills.accentCurvePct = accentDownbeat16();
}

// Builds the style in three stages that the other builders repeat: makeStyle for the identity and
// tempo, then the parts, then the shared packs followed by the style's own settings. In the tempo
// triple the third number lies between the first two, here 138 within 130 to 145.
StyleDef trance() {
    StyleDef s = makeStyle(Family::Trance, "trance", "Trance", {130, 145, 138}, {0, 50, 50},
                           "A straight four-on-the-floor with the clap on two and four, an open hat on every "
                           "off-beat and rolling sixteenth closed hats; the ride returns for the lift.");
    tranceKick(s, "Kick_Trance_Classic 50, Kick_Trance_Modern 35, Kick_Trance_Reflected 15");
    // Both patterns keep beats two and four, steps 4 and 12. The pickup adds a weaker 5 on step
    // 15, the last sixteenth, so it leads into the next bar's first kick.
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Main 50, Clap_Reflected 30, Clap_Classic 20")
                          .gainPct(52).straight().fixedRhythm()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+pickup", 1, "....9.......9..5"));
    // The snare hits the same steps 4 and 12 as the clap, so the two sound as a layer, with the
    // snare at the lower gain of 44 against 52. The roll-in fills steps 13 to 15 with 6s after the
    // hit on beat four.
    s.parts.push_back(part("snare", "snare", "SNARE").pres(40).fam("Snare_Main 100")
                          .fam3("Snare_Dance_Main 60, Snare_Dance_Tight 40").gainPct(44).straight().fixedRhythm()
                          .pat("2-4", 4, "....8.......8...")
                          .pat("roll-in", 1, "....8.......8666"));
    // In "16ths" the higher digit falls on the odd steps, between the eighths, so the kick steps
    // get the weaker 3. "offbeat16" leaves the first two sixteenths of each beat empty and plays 6
    // on the off-beat, then 8 right after it.
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
                          .gainPct(22).straight().fixedRhythm()
                          .pat("16ths", 2, "3636363636363636")
                          .pat("offbeat16", 1, "..68..68..68..68"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 80, Open_Hat_Clean 20")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    // The off-beat pattern doubles the open hat's steps 2, 6, 10 and 14. The eighths add a softer
    // 5 on each kick step and keep the 7 on the off-beats.
    s.parts.push_back(part("ride", "ride", "RIDE").pres(50).fam("Ride_Main 100").gainPct(22).straight().fixedRhythm()
                          .pat("offbeat", 2, "..7...7...7...7.")
                          .pat("8ths", 1, "5.7.5.7.5.7.5.7."));
    trancePacks(s);
    // This field is set after the shared packs in four of the styles, each with its own number;
    // psytrance leaves it as makeStyle and the packs left it.
    s.wp3.p4 = 32;
    s.fills.legacyWeights = {30, 8, 22, 16, 4, 10, 8, 2};
    return s;
}

// Differs from its siblings mainly in what it omits: there is no ride or snare part, and the hats
// and percussion stay off the kick in most patterns. It also turns swing off explicitly and sets
// its crash rule and fill weights through helpers.
StyleDef psytrance() {
    StyleDef s = makeStyle(Family::Trance, "psytrance", "Psytrance", {135, 150, 143}, {0, 50, 50},
                           "A short, tight kick on every beat that leaves the off-beats to the rolling bass; "
                           "galloping sixteenth hats, an open or short closed hat on the off-beat, zaps and ticks in "
                           "the gaps and a clap on two and four; no ride.");
    tranceKick(s, "Kick_Trance_Acid 50, Kick_Trance_Modern 30, Kick_Techno_Modern 20");
    s.parts.push_back(part("clap", "clap", "CLAP").pres(80).fam("Clap_Main 50, Clap_Reflected 50")
                          .gainPct(48).straight()
                          .pat("2-4", 3, "....9.......9...")
                          .pat("4-only", 1, "............9..."));
    // The gallop rests on steps 0, 4, 8 and 12 and fills the three sixteenths between them, as in
    // ".467", so the kick stands alone. "offbeat-tick" puts a strong 9 on the off-beat itself,
    // followed by a weak 4, and so takes the place an open hat would have.
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
                          .gainPct(22).straight().fixedRhythm()
                          .pat("16ths", 2, "4747474747474747")
                          .pat("gallop", 2, ".467.467.467.467")
                          .pat("offbeat-tick", 2, "..94..94..94..94"));
    // The off-beat is as often a short closed hat as an open one.
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").pres(60).fam("Open_Hat_Main 60, Open_Hat_Dark 40")
                          .gainPct(28).straight()
                          .pat("offbeat", 3, "..9...9...9...9.")
                          .pat("late", 1, "...8...8...8...8"));
    // The zaps fall on steps 3, 7, 10 and 14: the last sixteenth of the first two beats, then the
    // off-beat of the last two. The ticks take every odd step, and their second string adds a 6 on
    // step 14, closing with three hits in a row. None of these land on a kick.
    s.parts.push_back(part("perc1", "perc_high", "PERC").pres(70).fam("Perc_High 60, Perc_Main 40")
                          .gainPct(20).straight()
                          .pat("zaps", 2, "...6...6..6...6.")
                          .pat("ticks", 1, ".5.5.5.5.5.5.5.5", ".5.5.5.5.5.5.565"));
    trancePacks(s);
    s.wp6.swing = false;
    crashRule(s, 26, 20, crashElectronic());
    // These eleven numbers add up to 106, so read them as relative weights and not as percentages.
    s.fills.weights = fillWeights("26 6 24 18 2 10 6 2 2 2 8");
    return s;
}

// Has no snare part; the rim is the part that carries the SNARE label here, while the clap alone
// holds beats two and four.
StyleDef modernTrance() {
    StyleDef s = makeStyle(Family::Trance, "modern_trance", "Modern Trance", {130, 142, 138}, {0, 50, 50},
                           "A punchy, clean four-on-the-floor with a clap on two and four, off-beat open hats, "
                           "ticking closed hats, a rim shuffle and a percussion drive; close to techno, little ride.");
    tranceKick(s, "Kick_Trance_Modern 60, Kick_Trance_Reflected 25, Kick_Techno_Modern 15");
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Reflected 45, Clap_Main 40, Clap_Heavy 15")
                          .gainPct(52).straight().fixedRhythm()
                          .pat("2-4", 3, "....9.......9...")
                          .pat("2-4+pickup", 1, "....9.......9..5"));
    // The rolling pattern repeats 2, 5, 7, 3 on each beat, so it swells from the kick step to a
    // peak on the off-beat and falls away again.
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 50, Closed_Hat_Clean 50")
                          .gainPct(22).straight().fixedRhythm()
                          .pat("offbeat16", 2, "..68..68..68..68")
                          .pat("16ths", 1, "3636363636363636")
                          .pat("rolling", 1, "2573257325732573"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(30).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    // The techno side of modern trance: a rim shuffle and a percussion drive, little ride.
    s.parts.push_back(part("rim", "rim", "SNARE").pres(55).fam("Snare_Rimshot 100")
                          .fam3("Snare_Rimshot 70, Snare_Rimshot_808 30").gainPct(24).straight().fixedRhythm()
                          .pat("shuffle", 2, "...5..5....5..5.")
                          .pat("answer", 1, "......5.......55"));
    // The pres value of 20 is the lowest of any part in these styles and keeps the ride rare; the
    // other rides use 50 to 60.
    s.parts.push_back(part("ride", "ride", "RIDE").pres(20).fam("Ride_Main 100").gainPct(20).straight()
                          .pat("offbeat", 1, "..7...7...7...7."));
    // "drive" plays steps 1, 5, 9 and 13, the sixteenth right after each kick. "drive-b" keeps 1,
    // 9 and 13 but trades step 5 for steps 3 and 7, which loosens the regular pulse without
    // touching a beat.
    s.parts.push_back(part("perc1", "perc_high", "PERC").pres(70).fam("Perc_High 70, Perc_Main 30")
                          .gainPct(20).straight().fixedRhythm()
                          .pat("drive", 2, ".5...5...5...5..")
                          .pat("drive-b", 1, ".5.5...5.5...5.."));
    trancePacks(s);
    s.wp3.p4 = 30;
    return s;
}

// Layers the most parts of the five styles, eight in all, and is the one that adds a crash as a
// part of its own.
StyleDef trance2000s() {
    StyleDef s = makeStyle(Family::Trance, "trance_2000s", "2000s Trance", {132, 145, 138}, {0, 50, 50},
                           "The early-2000s sound: a fat four-on-the-floor, snare and clap layered on two and "
                           "four, off-beat open hats, a ride over the off-beats and crashes at every phrase.");
    tranceKick(s, "Kick_Trance_Classic 70, Kick_Trance_Reflected 30");
    // The flam places a weak 5 on step 11, one sixteenth ahead of the full 9 on beat four.
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Classic 50, Clap_Main 50")
                          .gainPct(50).straight().fixedRhythm()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+flam", 1, "....9......59..."));
    // With pres at 70 against 40 in the classic style, the snare joins the clap more firmly here.
    // The roll leaves step 13 empty and plays 6s on steps 14 and 15.
    s.parts.push_back(part("snare", "snare", "SNARE").pres(70).fam("Snare_Main 100")
                          .gainPct(46).straight().fixedRhythm()
                          .pat("2-4", 3, "....8.......8...")
                          .pat("2-4+roll", 1, "....8.......8.66"));
    // "8ths+16" repeats "5.73" on each beat: the kick step, a louder off-beat, then a soft
    // sixteenth that leads to the next beat.
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
                          .gainPct(22).straight()
                          .pat("8ths+16", 2, "5.735.735.735.73")
                          .pat("16ths", 1, "3636363636363636"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    // The tambourine layer of the early-2000s productions.
    s.parts.push_back(part("perc1", "perc_high", "PERC").pres(55).fam("Perc_High_Tamb 70, Perc_High 30")
                          .gainPct(18).straight().fixedRhythm()
                          .pat("tamb16", 2, "3535353535353535")
                          .pat("tamb-offbeat", 1, "..6...6...6...6."));
    s.parts.push_back(part("ride", "ride", "RIDE").pres(60).fam("Ride_Main 100").gainPct(22).straight().fixedRhythm()
                          .pat("offbeat", 2, "..7...7...7...7.")
                          .pat("8ths", 1, "5.7.5.7.5.7.5.7."));
    // The second string is empty on purpose: the crash sounds on the first step of the first bar
    // and rests through the next, so it does not strike on every bar.
    s.parts.push_back(part("crash", "crash", "CRASH").pres(30).fam("Crash_Main 60, Crash_Classic 40")
                          .gainPct(34).straight()
                          .pat("phrase", 1, "8...............", "................"));
    trancePacks(s);
    s.wp3.p4 = 36;
    return s;
}

// Takes the highest tempo range of the set and shifts the fill intensity split, which adds up to
// 100, after the shared packs.
StyleDef hardTrance() {
    StyleDef s = makeStyle(Family::Trance, "hard_trance", "Hard Trance", {140, 160, 148}, {0, 50, 50},
                           "A harder, faster four-on-the-floor with a heavy clap on two and four, busy off-beat "
                           "hats and a driving ride; the rolls are long and loud.");
    // Written out here because tranceKick offers only the plain pattern, so a change to that
    // helper does not reach this style. In the roll, the first bar is plain and the second adds 7
    // and 9 on steps 14 and 15, running into the next downbeat.
    s.parts.push_back(part("kick", "kick", "KICK").fam("Kick_Trance_Hard 60, Kick_Techno_Hard 25, Kick_Trance_Classic 15")
                          .gainPct(100).straight().fixedRhythm()
                          .pat("four", 3, "9...9...9...9...")
                          .pat("four+roll", 1, "9...9...9...9...", "9...9...9...9.79"));
    s.parts.push_back(part("clap", "clap", "CLAP").fam("Clap_Heavy 60, Clap_Main 40")
                          .gainPct(54).straight().fixedRhythm()
                          .pat("2-4", 4, "....9.......9...")
                          .pat("2-4+push", 1, "....9.......9..7"));
    s.parts.push_back(part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 100")
                          .gainPct(24).straight().fixedRhythm()
                          .pat("16ths", 2, "4747474747474747")
                          .pat("offbeat16", 1, "..79..79..79..79"));
    s.parts.push_back(part("ohat", "open_hat", "OPEN_HAT").fam("Open_Hat_Main 100")
                          .gainPct(32).straight()
                          .pat("offbeat", 1, "..9...9...9...9."));
    // Unlike the off-beat ride, "quarters" strikes together with the kick on steps 0, 4, 8 and 12.
    s.parts.push_back(part("ride", "ride", "RIDE").pres(55).fam("Ride_Main 100").gainPct(24).straight().fixedRhythm()
                          .pat("offbeat", 2, "..8...8...8...8.")
                          .pat("quarters", 1, "8...8...8...8..."));
    trancePacks(s);
    s.wp3.p4 = 34;
    s.fills.intensity = {15, 45, 40};
    return s;
}

}  // namespace

// The only function here visible outside this source file, since the builders sit in an unnamed
// namespace; a new builder has no effect until it is added to this list. Each call builds all the
// styles afresh, and the braced list copies them into the vector, so StyleDef must stay copyable.
std::vector<StyleDef> tranceStyles() {
    return {trance(), psytrance(), modernTrance(), trance2000s(), hardTrance()};
}

}  // namespace km::rulebook
