// Hard dance. The kick is the instrument: a distorted, pitched kick on every beat (hardstyle's
// only plays the Hardstyle kick bank, which no other genre may use), the clap or snare on two and
// four, off-beat hats and crashes on every phrase.
// - hardstyle: 148-155 BPM, the off-beat left to the reverse bass, clap and snare layered;
// - hardcore / gabber: 160-200 BPM, a relentless gabber kick, off-beat hats, a snare on two and four.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Builds the two hard-dance styles, both around a kick on the four beats with straight parts, the
// hard pump table keyed to mode "kick" and an accent curve led by the beat. Each builder starts
// from makeStyle and then overwrites the rule-pack fields it cares about directly; there is no
// shared pack helper here, so a change meant for both has to be made twice. Hardstyle keeps most
// of the family's crash settings, while hardcore replaces them along with the fill weights.
// hardDanceStyles returns the pair.
StyleDef hardstyle() {
    StyleDef s = makeStyle(Family::HardDance, "hardstyle", "Hardstyle", {145, 160, 150}, {0, 50, 50},
                           "A distorted, pitched kick on every beat with the off-beat left to the reverse bass; "
                           "clap and snare layered on two and four, off-beat hats and crashes on every phrase.");
    // The kick names the same bank in fam and fam3, so neither list can bring in another kick.
    // With the kick at steps 0, 4, 8 and 12, the closed hat's "offbeat+tick" answers with an 8 at
    // step 2 and a 3 at step 3 of each beat, and the open hat either joins that 8 or, in "late",
    // comes a step after it.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Hardstyle 100").fam3("Kick_Hardstyle 100")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Heavy 50, Clap_Reflected 30, Clap_Main 20")
            .gainPct(54).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(60).fam("Snare_Heavy 50, Snare_Main 50")
            .fam3("Snare_Heavy 30, Snare_Dance_Tight 40, Snare_Dance_Main 30")
            .gainPct(46).straight().fixedRhythm()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+drive", 1, "....8.......8.6."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat+tick", 2, "..83..83..83..83")
            .pat("16ths", 1, "3636363636363636"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(70).fam("Open_Hat_Main 70, Open_Hat_Dark 30")
            .gainPct(28).straight()
            .pat("offbeat", 3, "..8...8...8...8.")
            .pat("late", 1, "...8...8...8...8"),
        part("ride", "ride", "RIDE")
            .pres(40).fam("Ride_Main 100")
            .gainPct(22).straight()
            .pat("offbeat", 1, "..7...7...7...7."),
    };
    // Assigning the list replaces any that makeStyle supplied. A bank named here must not also
    // appear in the parts above, or the two would contradict each other.
    s.wp2.forbidden = {"Kick_LoFi", "Kick_World_African", "Kick_World_Asian", "Kick_BigRoom", "Snare_LoFi"};
    s.wp2.earCandy = {};
    s.wp5.mode = "kick";
    s.wp5.roles = pumpHard();
    // Chosen over the club table because this pump follows a kick on each beat; the hard table is
    // the one meant for driving styles.
    s.wp5.reverseClap[0] = 15;
    // Raises the four-bar chance alone. crashRule is not called, so the cap and crash banks stay
    // as makeStyle set them.
    s.wp3.p4 = 36;
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

StyleDef hardcore() {
    StyleDef s = makeStyle(Family::HardDance, "hardcore", "Hardcore / Gabber", {160, 200, 180}, {0, 50, 50},
                           "A relentless, distorted gabber kick on every beat at 160-200 BPM, off-beat hats and a "
                           "snare or clap on two and four; fills drop the kick or roll the snare.");
    // The snare's "2-4+roll" adds 8s at steps 14 and 15, a short burst into the next bar at the
    // same strength as the backbeat. Snare and clap are both optional, at 70 and 50, and share
    // steps 4 and 12, so either can carry the backbeat.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Hard 50, Kick_Techno_Industrial 30, Kick_Trance_Hard 20")
            .fam3("Kick_Techno_Hard 40, Kick_Techno_Industrial 30, Kick_Pounder 15, Kick_Trance_Hard 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .pres(70).fam("Snare_Heavy 60, Snare_Main 40")
            .fam3("Snare_Heavy 30, Snare_BassHeavy 40, Snare_Dance_Tight 30")
            .gainPct(48).straight().fixedRhythm()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+roll", 1, "....8.......8.88"),
        part("clap", "clap", "CLAP")
            .pres(50).fam("Clap_Heavy 100")
            .gainPct(48).straight()
            .pat("2-4", 1, "....9.......9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat+tick", 3, "..83..83..83..83")
            .pat("16ths", 1, "4747474747474747"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(55).fam("Open_Hat_Dark 60, Open_Hat_Main 40")
            .gainPct(26).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
    };
    s.wp2.earCandy = {};
    s.wp5.mode = "kick";
    s.wp5.roles = pumpHard();
    // Sets the whole crash rule at once: chance 30, cap 24, the electronic banks, and a gain of 34
    // in place of the default 30.
    crashRule(s, 30, 24, crashElectronic(), 34);
    // In fillWeights order, snare rolls get 30, kick drops 24, cymbal swells 16 and stutters 14,
    // leaving little for toms and percussion. The numbers are relative and add up to 106.
    s.fills.weights = fillWeights("30 4 16 24 2 14 4 2 2 2 6");
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

}  // namespace

std::vector<StyleDef> hardDanceStyles() {
    return {hardstyle(), hardcore()};
}

}  // namespace km::rulebook
