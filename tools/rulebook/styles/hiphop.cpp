// Hip-hop & trap. Two feels:
// - the backbeat styles (boom bap, lo-fi, G-funk, R&B, new jack swing): snare on two and four, a
//   kick that pushes around beat one and the "and" of two and three, swung eighth or sixteenth
//   hats; boom bap and lo-fi let the rule pack swap the snare for a clap or rim per loop;
// - the half-time styles (trap, drill, phonk) at 130-150 BPM: sparse 808 kicks, the snare or clap
//   on beat three, sixteenth hats with rolls and triplet bursts; drill slides its snare late and
//   groups its hats in threes and twos, phonk rings its cowbell.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Writes the settings that the builders in this file have in common straight into the caller's
// style. The mode is compared as an exact string, so a misspelt one is still stored but brings no
// roles with it. A builder that wants other roles or other ear candy has to assign them after this
// call, since both may be overwritten here.
void hipHopPacks(StyleDef& s, const std::string& mode) {
    s.wp5.mode = mode;
    // "off" matches neither this test nor the next, so wp5.roles stays as makeStyle left it; boom
    // bap and G-funk take that path. "auto" serves lo-fi and R&B, the two softest styles here,
    // with the gentle table.
    if (mode == "auto") s.wp5.roles = pumpGentle();
    // "beat" and "kick" get the same club table, so trap, drill and new jack swing differ from
    // phonk in the mode string alone.
    if (mode == "beat" || mode == "kick") s.wp5.roles = pumpClub();
    // Replaces the whole list whatever the mode, "off" included. The numbers are small on purpose
    // beside part presences of 30 to 100: these are rare extras, not parts of the groove.
    s.wp2.earCandy = {ear("glass", 5), ear("high_bell", 4), ear("cowbell_phonk", 4)};
}

// The boom-bap backbeat set: the style's snare plays two and four, or the pack swaps it.
void backbeatSwap(StyleDef& s, double presence, const char* clapFamilies3) {
    // Both added parts carry a presence of 0, so the ordinary presence draw does not bring them
    // in; the backbeat modes below do. The patterns use the numbered form, step:level counted from
    // one: step 5 is beat two and step 13 is beat four, so "5:106 13:110" leans slightly on four,
    // while the rim hits both at 96. This assigns addParts rather than appending, so parts added
    // earlier would be lost.
    s.wp2.addParts = {
        part("clap", "clap", "CLAP").pres(0).fam("Clap_HH_Classic 60, Clap_LoFi 40").fam3(clapFamilies3)
            .gainPct(50).pat("2-4", 1, "5:106 13:110"),
        part("rim", "rim", "SNARE").pres(0).fam("Snare_Rimshot 100").fam3("Snare_Rimshot 60, Snare_Rimshot_Acoustic 40")
            .gainPct(36).pat("2-4", 1, "5:96 13:96"),
    };
    s.wp2.backbeat.given = true;
    s.wp2.backbeat.presence = presence;
    // One mode is chosen per loop, and the three weights add up to 100, so the snare keeps about
    // 70 loops in 100. Each name used here needs an entry in backbeatParts below, or the mode has
    // no part to point at. Lo-fi reassigns this list after the call with the same three names.
    s.wp2.backbeat.modes = weights("snare 70, clap 20, rim 10");
    // Applies when the snare mode wins. With a 70 percent snare share, a 25 percent layer adds a
    // clap under the snare in about 17.5 loops of 100; with the 20 where the clap plays alone, a
    // clap is heard in roughly 37.5 of 100.
    s.wp2.backbeat.clapLayerIfSnare = 25;
    // Maps a mode name to a part name. "snare" must exist in the caller's own s.parts, while
    // "clap" and "rim" are the two parts added above; renaming a part in either place means
    // changing this table as well.
    s.wp2.backbeatParts = {{"snare", "snare"}, {"clap", "clap"}, {"rim", "rim"}};
}

// Only the kick is marked straight; the snare, hats and shaker follow the swing, and that contrast
// makes the groove lean. The parts come first, then backbeatSwap, which relies on a part called
// "snare" being in the list.
StyleDef boomBap() {
    StyleDef s = makeStyle(Family::HipHop, "hiphop_boombap", "Boom Bap", {84, 96, 90}, {95, 54, 62},
                           "The sampled-break backbeat of 90s hip-hop: a punchy kick around one and the \"and\" "
                           "of two, a cracking snare on two and four and swung eighth hats.");
    // A pattern string is one bar of sixteen sixteenths, a digit being the strength of a hit and a
    // dot a rest. "9.....7...9....." hits the first, seventh and eleventh sixteenths: beat one,
    // the "and" of two and the "and" of three. A figure with two strings runs over two bars, so
    // "double" plays the plain bar and then answers it with a busier one. Each string must keep
    // its sixteen characters, or the hits after the slip land on the wrong step.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Classic 70, Kick_Acoustic_Room 20, Kick_LoFi 10")
            .gainPct(100).straight().fixedRhythm()
            .pat("boom", 5, "9.....7...9.....")
            .pat("boom-bap", 3, "9......79.......")
            .pat("double", 2, "9.....7...9.....", "9.7.......9..6.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Heavy 40").fam3("Snare_HH 50, Snare_HH_Retro 30, Snare_Acoustic 20")
            .gainPct(58)
            // A plain backbeat: its ghosts come from the ghost-note pass. A written ghost figure
            // would win every loop, since a figure with more hits off the beat fits better.
            .pat("2-4", 1, "....9.......9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(24).fixedRhythm()
            // Eighths with a swung sixteenth skip into three and one: the swing is felt in the skips.
            .pat("8ths+skip", 4, "7.5.7.537.5.7.53")
            .pat("16ths", 1, "6363636363636363"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Main 60, Open_Hat_Dark 40")
            .gainPct(22)
            .pat("lift", 2, "..............6.")
            .pat("offbeat2", 1, "......6.......6."),
        part("shaker", "shaker", "SHAKER")
            .pres(30).fam("Shaker_Fast 60, Shaker_Shell_Soft 40")
            .gainPct(16)
            // Both sixteenths, one leaning on the "and": eighths would lose the candidate scoring
            // to them every time.
            .pat("16ths", 2, "5253525352535253")
            .pat("16ths-lean", 1, "4263426342634263"),
    };
    // The third argument is the clap's family list for sound library 3. Here it repeats the list
    // written for the older library inside backbeatSwap; lo-fi passes one that favours the dusty
    // clap instead.
    backbeatSwap(s, 100, "Clap_HH_Classic 60, Clap_LoFi 40");
    hipHopPacks(s, "off");
    crashRule(s, 8, 4, crashLoFi());
    // The swung styles of this file (boom bap, lo-fi, G-funk, R&B, new jack swing) take this
    // accent curve. Trap, drill and phonk leave the field at its default, since their parts are
    // all straight.
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 14;
    return s;
}

// The order of the calls at the end matters: backbeatSwap installs the shared backbeat modes and
// the line after it replaces them. Swapped round, lo-fi would fall back to boom bap's snare-heavy
// 70, 20 and 10.
StyleDef lofiHipHop() {
    StyleDef s = makeStyle(Family::HipHop, "hiphop_lofi", "Lo-fi Hip-hop", {70, 90, 80}, {95, 55, 64},
                           "A lazy, dusty backbeat: soft kicks that lean behind the beat, a muted snare or rim on "
                           "two and four, heavily swung hats and shakers and a vinyl-soft touch everywhere.");
    // The main kick, "9......6..7.....", puts its second hit on the eighth sixteenth, one step
    // before beat three, and its third on the "and" of three, so beat three itself stays empty.
    // The gains sit lower than in boom bap (snare 50 against 58, closed hat 20 against 24), which
    // keeps the top soft above a kick that stays at 100. The snare's drag is the 3 on the twelfth
    // sixteenth, one step before beat four.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_LoFi 60, Kick_HH_Classic 25, Kick_Downtempo 15")
            .gainPct(100).straight()
            .pat("lazy", 5, "9......6..7.....")
            .pat("drift", 3, "9.........7..5..")
            .pat("answer", 2, "9......6..7.....", "9.....6...7....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_LoFi 70, Snare_HH_Retro 30")
            .gainPct(50)
            .pat("2-4", 5, "....8.......8...")
            .pat("2-4+drag", 2, "....8......38..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_LoFi 60, Closed_Hat_Grain 40")
            .gainPct(20).fixedRhythm()
            .pat("8ths+skip", 3, "6.3.6.436.3.6.43")
            .pat("swung16", 2, "5243524352435243"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(35).fam("Open_Hat_LoFi 100")
            .gainPct(18)
            .pat("lift", 1, "..............5."),
        part("shaker", "shaker", "SHAKER")
            .pres(40).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(14)
            .pat("16ths", 2, "4142414241424142")
            .pat("8ths", 1, "5.2.5.2.5.2.5.2."),
        part("perc1", "perc_mid", "PERC")
            .pres(30).fam("Perc_Wood 60, Perc_Main 40")
            .gainPct(18)
            .pat("knock", 1, "......5....5...."),
    };
    backbeatSwap(s, 100, "Clap_LoFi 70, Clap_HH_Classic 30");
    // Gives the rim 25 loops in 100 where boom bap gives it 10. clapLayerIfSnare is still 25 from
    // the helper, so a layered clap now comes in about 15 loops of 100 (a quarter of the 60 with a
    // snare).
    s.wp2.backbeat.modes = weights("snare 60, rim 25, clap 15");
    hipHopPacks(s, "auto");
    crashRule(s, 6, 0, crashLoFi());
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 8;
    return s;
}

// Each part is marked straight, so a hit sits on the plain sixteenth grid. At 140 BPM a sixteenth
// lasts about 107 ms, which is why a run of neighbouring digits is heard as a roll.
StyleDef trap() {
    StyleDef s = makeStyle(Family::HipHop, "trap", "Trap", {130, 150, 140}, {5, 50, 54},
                           "Half-time at 140 BPM: sparse, sliding 808 kicks, clap and snare on beat three, "
                           "sixteenth hats that roll into triplet and thirty-second bursts, an open hat on the lift.");
    s.clapGhostPct = 17;
    // The backbeat is the ninth sixteenth, the middle of the bar, and it is what gives the
    // half-time feel: clap and snare both hit there and nowhere near two or four. The clap has no
    // presence call while the snare has 60, so the snare is the optional layer. In "rolls" the
    // second bar ends in 777, three sixteenths that push into the next bar's downbeat.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Trap 60, Kick_HH_Modern 40")
            .gainPct(100).straight().fixedRhythm()
            .pat("808", 5, "9......7..7.....")
            .pat("sparse", 3, "9.........7.....")
            .pat("bounce", 2, "9......7..7.....", "9..7......7..6.."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Trap_Main 70, Clap_HH_Modern 30")
            .gainPct(54).straight().fixedRhythm()
            .pat("three", 4, "........9.......")
            .pat("three+roll", 1, "........9.....66"),
        part("snare", "snare", "SNARE")
            .pres(60).fam("Snare_Short_Trap 50, Snare_Main 50").fam3("Snare_Trap_Main 70, Snare_HH 30")
            .gainPct(48).straight().fixedRhythm()
            .pat("three", 2, "........9.......")
            .pat("three+flam", 1, "........9.....6."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 80, Closed_Hat_Grain 20")
            .gainPct(22).straight().fixedRhythm()
            .pat("16ths", 2, "6464646464646464")
            .pat("rolls", 4, "6464646466666464", "6464646464646777")
            .pat("triplet-burst", 2, "6.4.6.4.6.6.6.4.")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(45).fam("Open_Hat_Main 60, Open_Hat_Dark 40")
            .gainPct(22).straight()
            .pat("lift", 1, "......6.......6."),
        part("perc1", "perc_high", "PERC")
            .pres(30).fam("Perc_High 60, Perc_Main 40")
            .gainPct(18).straight()
            .pat("tick", 1, "...5...........5"),
    };
    hipHopPacks(s, "beat");
    crashRule(s, 10, 6, crashElectronic());
    // Trap fills are hat rolls first.
    s.fills.weights = fillWeights("6 2 4 18 10 12 4 6 4 2 36");
    return s;
}

// Unlike trap, the snare leads and the clap is the optional layer (presence 40). Both hold beat
// three; what marks the style is the snare's second hit, which comes in a different place in each
// figure.
StyleDef drill() {
    StyleDef s = makeStyle(Family::HipHop, "drill", "Drill", {135, 150, 142}, {10, 51, 56},
                           "UK and New York drill at 140 BPM: sliding 808 kicks, a snare on three with a second one "
                           "that slips late, sixteenth hats in threes and twos with rolls, and a dark, sparse "
                           "bounce.");
    s.clapGhostPct = 18;
    // The snare's "late" figure adds a hit on the "and" of four (fifteenth sixteenth), "slip" on
    // the last sixteenth of beat three (twelfth), and "drag" doubles the late one with a softer 5
    // just before it. The kick figures leave the ninth sixteenth empty so that the snare on three
    // stands alone. The hat's "8..6..6." has gaps of 3, 3 and 2 sixteenths, which fill half a bar,
    // so the group starts again on beat three.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Trap 50, Kick_HH_Modern 50")
            .gainPct(100).straight().fixedRhythm()
            .pat("slide", 5, "9.....9.........")
            .pat("skip", 3, "9..7......7.....")
            .pat("bounce", 2, "9.....9...7..7..")
            .pat("answer", 2, "9.....9.........", "9..7......7..7.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Short_Trap 60, Snare_Main 40").fam3("Snare_Trap_Main 60, Snare_Trap_Short 20, Snare_HH 20")
            .gainPct(54).straight().fixedRhythm()
            .pat("late", 4, "........9.....7.")
            .pat("slip", 3, "........9..7....")
            .pat("drag", 2, "........9....57.")
            .pat("bounce", 2, "........9.......", "........9.....7."),
        part("clap", "clap", "CLAP")
            .pres(40).fam("Clap_Trap_Main 60, Clap_HH_Modern 40")
            .gainPct(46).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("late", 1, "........9.....7."),
        // Sixteenths grouped in threes and twos (the triplet feel a sixteenth grid holds), with
        // rolls of sixteenths into the beat.
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(22).straight().fixedRhythm()
            .pat("3-3-2", 4, "8..6..6.8..6..6.")
            .pat("3-3-2+roll", 3, "8..6..6.8..6.666")
            .pat("gaps", 2, "8.6...6.8.6.8.6.")
            .pat("rolls", 2, "8.6.8.6.8.6.8666", "8.668.6.8.6.8666"),
        part("perc1", "perc_high", "PERC")
            .pres(30).fam("Perc_High 60, Perc_Main 40")
            .gainPct(18).straight().fixedRhythm()
            .pat("ping", 2, "......6.......6.")
            .pat("ping-b", 1, "...6......6...6."),
    };
    hipHopPacks(s, "beat");
    crashRule(s, 10, 6, crashElectronic());
    return s;
}

// This style has a clap of its own in the parts list, so it does not call backbeatSwap, which
// would add a second part named "clap". Snare and clap share the backbeat instead of replacing
// each other.
StyleDef gfunk() {
    StyleDef s = makeStyle(Family::HipHop, "hiphop_gfunk", "West Coast / G-Funk", {88, 100, 94}, {90, 54, 62},
                           "Laid-back West Coast funk: a rolling kick, a fat snare and clap on two and four, "
                           "swung sixteenth hats and a shaker; smooth, heavy and behind the beat.");
    // The clap hits at 8 under a snare at 9 and is present in 70 loops of 100, so it thickens the
    // snare without leading it. The main kick, "9.....7.7.......", leaves the second half of the
    // bar empty after beat three, and the "answer" figure fills that space in its second bar.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Classic 60, Kick_Acoustic_Room 20, Kick_Downtempo 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("roll", 5, "9.....7.7.......")
            .pat("bounce", 3, "9.......9.7.....")
            .pat("answer", 2, "9.....7.7.......", "9.........7..6.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Heavy 30").fam3("Snare_HH 50, Snare_HH_Retro 50")
            .gainPct(56)
            // Ghosts come from the ghost-note pass (see boom bap).
            .pat("2-4", 1, "....9.......9..."),
        part("clap", "clap", "CLAP")
            .pres(70).fam("Clap_HH_Classic 60, Clap_Retro 40")
            .gainPct(48)
            .pat("2-4", 1, "....8.......8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).fixedRhythm()
            .pat("swung16", 3, "6364636463646364")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Main 100")
            .gainPct(20)
            .pat("lift", 1, "......6.......6."),
        part("shaker", "shaker", "SHAKER")
            .pres(45).fam("Shaker_Fast 50, Shaker_Shell_Soft 50")
            .gainPct(16)
            .pat("16ths", 1, "5253525352535253"),
    };
    hipHopPacks(s, "off");
    crashRule(s, 10, 6, crashElectronic());
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 12;
    return s;
}

StyleDef phonk() {
    StyleDef s = makeStyle(Family::HipHop, "phonk", "Phonk", {125, 145, 135}, {20, 52, 58},
                           "Memphis-born phonk: a distorted 808 kick, snare and clap on beat three, rolling "
                           "sixteenth hats and the ringing cowbell melody over everything.");
    // The cowbell part, perc1, has no presence call and plays at gain 28, well above the 18 that
    // trap and drill give their percussion, because it carries the tune. Its "cowbell" figure
    // steps 3, 3 and 2 sixteenths twice a bar. The clap's flam is a 5 on the eighth sixteenth, one
    // step ahead of beat three.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Phonk 70, Kick_Trap 30")
            .gainPct(100).straight()
            .pat("drift", 5, "9.....9...7.....")
            .pat("sparse", 2, "9.........7....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Short_Trap 40").fam3("Snare_Trap_Main 50, Snare_HH_Retro 50")
            .gainPct(54).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+roll", 1, "........9...6.6."),
        part("clap", "clap", "CLAP")
            .pres(60).fam("Clap_HH_Modern 50, Clap_Trap_Main 50")
            .gainPct(48).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+flam", 1, ".......59......."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(22).straight()
            .pat("16ths", 3, "6464646464646464")
            .pat("rolls", 1, "6464646466666464"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(35).fam("Open_Hat_Dark 100")
            .gainPct(20).straight()
            .pat("lift", 1, "..............6."),
        part("perc1", "perc_mid", "PERC")
            .fam("Perc_Main 60, Perc_High 40")
            .gainPct(28).straight().fixedRhythm()
            .pat("cowbell", 3, "7..7..7.7..7..7.")
            .pat("melody", 2, "7..7..7...7.7...", "7..7..7.7.7.7.7."),
    };
    hipHopPacks(s, "kick");
    // The first two names must match the perc1 part above, its name and its role, or the cowbell
    // sound would have no part to go to. Trap and drill also use the name perc1, but with the role
    // perc_high.
    s.wp2.partSpecial = {{"perc1", "perc_mid", "Perc_Cowbell_Phonk", 70}};
    crashRule(s, 8, 4, crashElectronic());
    return s;
}

StyleDef rnb() {
    StyleDef s = makeStyle(Family::HipHop, "rnb", "R&B", {70, 100, 88}, {50, 53, 60},
                           "Smooth modern R&B: a soft, syncopated kick, snap or clap on two and four, "
                           "sixteenth-note hats with triplet flicks and a gentle shaker.");
    // The clap has to stand before the snare in this list, since the snare is excluded by a clap
    // that was already drawn. With the clap at 45, the snare is left the other 55 loops in 100.
    // The snap is drawn on its own at 50 and may double either. The hat's "skip-beat" figure,
    // ".343", leaves each beat empty for the kick and backbeat.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 50, Kick_Downtempo 30, Kick_Trap 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("smooth", 5, "9......6..7.....")
            .pat("bounce", 3, "9.........7..6..")
            .pat("answer", 2, "9......6..7.....", "9.....6.....7..."),
        // The backbeat is the clap or the snare: the clap is drawn first and the snare gives way.
        part("clap", "clap", "CLAP")
            .pres(45).fam("Clap_Natural 50, Clap_HH_Modern 50")
            .gainPct(48)
            .pat("2-4", 1, "....8.......8..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_HH 50, Snare_Dance_Main 30, Snare_Rimshot 20")
            .gainPct(50).excl("clap")
            .pat("2-4", 4, "....8.......8...")
            .pat("2-4+ghost", 1, "....8..2....8..."),
        part("snap", "snap", "SNAP")
            .pres(50).fam("Snap 60, Snap_Reverb 40")
            .gainPct(40).fixedRhythm()
            .pat("2-4", 2, "....8.......8...")
            .pat("4+flick", 1, "............8..5"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 50, Closed_Hat_Main 50")
            .gainPct(20).fixedRhythm()
            .pat("16ths", 3, "5343534353435343")
            .pat("skip-beat", 1, ".343.343.343.343")
            .pat("flick", 2, "7.5.7.5.7.557.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(35).fam("Open_Hat_Clean 100")
            .gainPct(18)
            .pat("lift", 1, "..............5."),
        part("shaker", "shaker", "SHAKER")
            .pres(40).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(14)
            .pat("16ths", 1, "4142414241424142"),
    };
    hipHopPacks(s, "auto");
    crashRule(s, 14, 10, crashLoFi());
    s.fills.accentCurvePct = accentSwing16();
    return s;
}

StyleDef newJack() {
    StyleDef s = makeStyle(Family::HipHop, "newjack", "New Jack Swing", {100, 115, 108}, {95, 55, 62},
                           "Late-80s swingbeat: a syncopated drum-machine kick, a gated snare and clap on two and "
                           "four, heavily swung sixteenth hats and percussion stabs.");
    // The kick's "9..7......7....." puts its second hit on the last sixteenth of beat one, an
    // off-step the swung hats also play. The clap's flam is a 5 one sixteenth before beat four.
    // The clap is an optional layer here as in G-funk, so this style does without backbeatSwap
    // too.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Classic 60, Kick_Acoustic_Hybrid 20, Kick_Techno_Classic 20")
            .gainPct(100).straight()
            .pat("swing", 5, "9..7......7.....")
            .pat("bounce", 3, "9......7..7..6..")
            .pat("answer", 2, "9..7......7.....", "9......7.7......"),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Heavy 40").fam3("Snare_HH_Retro 50, Snare_Retro 50")
            .gainPct(56)
            .pat("2-4", 1, "....9.......9..."),
        part("clap", "clap", "CLAP")
            .pres(70).fam("Clap_Retro 60, Clap_HH_Classic 40")
            .gainPct(48).fixedRhythm()
            .pat("2-4", 2, "....8.......8...")
            .pat("2-4+flam", 1, "....8......58..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).fixedRhythm()
            .pat("swung16", 3, "7364736473647364")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Main 100")
            .gainPct(20)
            .pat("lift", 1, "..............7."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 60, Perc_Main 40")
            .gainPct(20)
            .pat("stab", 1, "..........6..5.."),
    };
    hipHopPacks(s, "beat");
    crashRule(s, 20, 16, crashElectronic());
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 6;
    return s;
}

}  // namespace

// The builders above have internal linkage, so this list is their only way out: a new style must
// be added here to exist for the rest of the program. Each call builds the styles afresh, and the
// caller owns the vector.
std::vector<StyleDef> hipHopStyles() {
    return {boomBap(), lofiHipHop(), trap(), drill(), gfunk(), phonk(), rnb(), newJack()};
}

}  // namespace km::rulebook
