// Downtempo & jazz.
// - trip-hop: a slow, heavy breakbeat, kick on one and the "a" of two, a thick snare on two and
//   four, dusty hats and shakers;
// - chillout: a soft kick, rim shots on two and four, a ride or hats, shakers and wood;
// - jazz swing: the ride's spang-a-lang on a triplet grid (four beats of three steps), the hi-hat
//   foot on two and four, a feathered kick and a snare comping on the triplet off-notes; the
//   tempo is three quarters of the felt beat, since a step lasts a sixteenth of the tempo;
// - jazz waltz: 3/4 on nine triplet steps, ride "ding, ding-a, ding", hat foot on two and three;
// - neo soul: the laid-back, dragged pocket, a snare behind the beat, swung sixteenths.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Builds the downtempo and jazz styles, on two kinds of grid: sixteen steps for trip-hop, chillout
// and neo soul, triplet steps for the swing and the waltz. A builder starts from makeStyle, writes
// its parts, and lets chillPacks set the pump mode, ear candy and crash rule; fill and accent
// settings follow. chillPacks takes the gentle pump table for "auto" and "beat", and with another
// mode the roles from makeStyle stay. Unlike a builder's parts, the grid settings need matching
// numbers elsewhere: string lengths and accent curve have to agree with stepsPerBar.
void chillPacks(StyleDef& s, const std::string& mode, double p4, double cap, const Weights& banks) {
    s.wp5.mode = mode;
    if (mode == "auto" || mode == "beat") s.wp5.roles = pumpGentle();
    // Replaces whatever list makeStyle supplied, so the five styles here end up with the same
    // three entries.
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 6), ear("mid_sweet", 8)};
    // Chance and cap are passed separately rather than derived from one another; the callers keep
    // the chance above the cap, for example 10 over 4 for trip-hop and 14 over 10 for chillout.
    crashRule(s, p4, cap, banks);
}

StyleDef tripHop() {
    StyleDef s = makeStyle(Family::DowntempoJazz, "triphop", "Trip-hop", {70, 95, 84}, {40, 53, 60},
                           "A slow, heavy breakbeat: kick on one and the \"a\" of two, a thick snare on two and "
                           "four, dusty eighth hats, a shaker and the odd percussion hit in the haze.");
    // The kick's hit at step 7 is the "a" of two, and the one at step 10 the "and" of three.
    // "drag" plays that bar first, then drops step 10 in the second bar and hits step 13 instead,
    // right after the snare on four. The snare keeps to a single figure at steps 4 and 12, so the
    // variation comes from the kick and the optional parts.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Downtempo 50, Kick_LoFi 30, Kick_HH_Classic 20")
            .gainPct(100).straight()
            .pat("heavy", 5, "9......7..9.....")
            .pat("drag", 2, "9......7..9.....", "9......7.....6.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Heavy 50, Snare_Main 50").fam3("Snare_LoFi 40, Snare_HH_Retro 30, Snare_Heavy 30")
            .gainPct(58)
            .pat("2-4", 1, "....9.......9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_LoFi 50, Closed_Hat_Grain 50")
            .gainPct(18).fixedRhythm()
            .pat("8ths", 3, "6.4.6.4.6.4.6.4.")
            .pat("16ths", 1, "5242524252425242"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(35).fam("Open_Hat_LoFi 60, Open_Hat_Dark 40")
            .gainPct(18)
            .pat("lift", 1, "..............5."),
        part("shaker", "shaker", "SHAKER")
            .pres(40).fam("Shaker_Shell_Soft 100")
            .gainPct(14)
            .pat("16ths", 1, "4142414241424142"),
        part("perc1", "perc_low", "PERC")
            .pres(30).fam("Perc_Low 60, Perc_Wood 40")
            .gainPct(20)
            .pat("hit", 1, "......5....5...."),
    };
    // "auto" is one of the two modes that bring in the gentle pump table, and the low cap of 4
    // keeps crashes scarcer than in the other styles of this source.
    chillPacks(s, "auto", 10, 4, crashLoFi());
    s.fills.accentCurvePct = accentSwing16();
    // The written snare has no ghosts of its own, so ghost notes are left to this density, half of
    // neo soul's 12.
    s.fills.ghostDensityPct = 6;
    return s;
}

StyleDef chillout() {
    StyleDef s = makeStyle(Family::DowntempoJazz, "chillout", "Chillout", {85, 110, 96}, {25, 52, 57},
                           "Soft chillout: a gentle kick, rim shots on two and four, hats or a smooth ride, shakers "
                           "and wooden percussion drifting in and out.");
    // There is no snare part: the rim, which works in the SNARE group, carries two and four at
    // steps 4 and 12. Ride and closed hat share the same eighth-note figure, and the hat excludes
    // the ride so that the two do not double each other. The kick's figures stay soft on the beat,
    // with 8s in "four" where the club styles write 9s.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Downtempo 60, Kick_House_Deep 40")
            .gainPct(90).straight()
            .pat("soft", 3, "9.......8.......")
            .pat("four", 2, "8...8...8...8..."),
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100").fam3("Snare_Rimshot 60, Snare_Rimshot_Acoustic 40")
            .gainPct(34).fixedRhythm()
            .pat("2-4", 2, "....8.......8...")
            .pat("2-4+ghost", 1, "....8.......8..3"),
        part("ride", "ride", "RIDE")
            .pres(40).fam("Ride_Smooth 100")
            .gainPct(16)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 70, Closed_Hat_Main 30")
            .gainPct(16).fixedRhythm().excl("ride")
            .pat("8ths", 2, "6.4.6.4.6.4.6.4.")
            .pat("16ths", 1, "4242424242424242"),
        part("shaker", "shaker", "SHAKER")
            .pres(60).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(14)
            .pat("16ths", 1, "4142414241424142"),
        part("perc1", "perc_mid", "PERC")
            .pres(40).fam("Perc_Wood 70, Perc_Low 30")
            .gainPct(18)
            .pat("wood", 1, "...5..5.......4."),
    };
    chillPacks(s, "beat", 14, 10, crashLoFi());
    s.fills.accentCurvePct = accentOffbeat16();
    return s;
}

// A step lasts a sixteenth at the stated tempo but a felt beat has three steps, so the felt tempo
// is the stated one times 4/3. At 120 a step is 0.125 s, a beat 0.375 s, which is 160 felt beats a
// minute; the range 90 to 150 is felt as 120 to 200.
StyleDef jazzSwing() {
    StyleDef s = makeStyle(Family::DowntempoJazz, "jazz_swing", "Jazz Swing", {90, 150, 120}, {0, 50, 50},
                           "Swing on a triplet grid: the ride's spang-a-lang (beat, beat and the skip note), the "
                           "hi-hat foot on two and four, a feathered kick and a snare comping on the off-notes.");
    // Twelve steps in groups of three make four beats, starting at steps 0, 3, 6 and 9. The
    // pattern strings below are twelve characters long for this reason, and the accent curve
    // repeats both numbers.
    s.stepsPerBar = 12;
    s.beatSteps = 3;
    // In the ride's main figure the 6s at steps 5 and 11 are the skip notes, the last triplets of
    // beats two and four. The hat foot at steps 3 and 9 falls on two and four. The kick's 2s are
    // barely felt, until "bomb" drops a 7 on the last step of its second bar. The snare stays off
    // the beat in "comp" and "comp-b" alike, apart from nothing heavier than a 5.
    s.parts = {
        part("ride", "ride", "RIDE")
            .fam("Ride_Main 60, Ride_Smooth 40").fam3("Ride_Acoustic 70, Ride_Smooth 30")
            .gainPct(30).straight().fixedRhythm()
            .pat("spang-a-lang", 4, "9..8.69..8.6")
            .pat("ding-ding-a", 1, "9..8..9..8.6")
            .pat("quarters", 1, "9..8..9..8.."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 70, Closed_Hat_Main 30").fam3("Hat_Closed_Acoustic 80, Closed_Hat_Clean 20")
            .gainPct(18).straight()
            .pat("foot", 1, "...7.....7.."),
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Muffled 50, Kick_Acoustic_Room 50")
            .gainPct(70).straight()
            .pat("feather", 3, "2..2..2..2..")
            .pat("bomb", 1, "2..2..2..2..", "2..2..2..2.7"),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Acoustic 80, Snare_Rimshot_Acoustic 20")
            .gainPct(34).straight().fixedRhythm()
            .pat("comp", 3, "..3.....4...", ".....3....4.")
            .pat("comp-b", 2, "........3..5", "..4.....3...")
            .pat("answer", 1, ".....4.....5"),
    };
    chillPacks(s, "off", 14, 10, crashAcoustic());
    s.wp3.liveKit = true;
    // The lilt is already written into the triplet steps, and the style's own swing range is 50 to
    // 50; swinging the steps again would pull the skip notes away from the triplets.
    s.wp6.swing = false;
    // Eleven weights in the order given at fillWeights: tom runs lead with 18, then snare rolls
    // with 16 and cymbal swells with 14, while stutters, an electronic effect, get 2. They are
    // relative and add up to 86, not 100.
    s.fills.weights = fillWeights("16 18 14 8 6 2 4 6 4 4 4");
    // Built for this grid because the ready-made curves have sixteen entries: steps 0, 3, 6 and 9
    // get 106 percent and the other eight get 88.
    s.fills.accentCurvePct = accentBeats(12, 3, 106, 88);
    return s;
}

StyleDef jazzWaltz() {
    // Three beats of three triplet steps: the ride's skip note sits on the last triplet of beat two,
    // where a swung sixteenth grid cannot put it. The tempo is three quarters of the felt beat.
    StyleDef s = makeStyle(Family::DowntempoJazz, "jazz_waltz", "Jazz Waltz 3/4", {90, 128, 104}, {0, 50, 50},
                           "The jazz waltz in 3/4 on a triplet grid: the ride's \"ding, ding-a, ding\", the hi-hat "
                           "foot on two and three, a soft kick on one and brushes comping between.");
    // Nine steps in groups of three give the three beats of 3/4, starting at steps 0, 3 and 6.
    // Changing it means rewriting the nine-character strings and the accent curve with it.
    s.stepsPerBar = 9;
    s.beatSteps = 3;
    // The ride plays steps 0, 3, 5 and 6, so its skip note leads into beat three. The hat foot
    // answers at steps 3 and 6, leaving one to the kick; "one+" adds a light 4 at the last step of
    // the second bar as a pickup.
    s.parts = {
        part("ride", "ride", "RIDE")
            .fam("Ride_Main 60, Ride_Smooth 40").fam3("Ride_Acoustic 70, Ride_Smooth 30")
            .gainPct(30).straight().fixedRhythm()
            .pat("waltz", 4, "9..8.79..")
            .pat("quarters", 1, "9..8..8.."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 70, Closed_Hat_Main 30").fam3("Hat_Closed_Acoustic 80, Closed_Hat_Clean 20")
            .gainPct(18).straight()
            .pat("foot", 1, "...7..7.."),
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Muffled 50, Kick_Acoustic_Room 50")
            .gainPct(70).straight().fixedRhythm()
            .pat("one", 3, "6........")
            .pat("one+", 1, "6........", "6.......4"),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Acoustic 80, Snare_Rimshot_Acoustic 20")
            .gainPct(32).straight().fixedRhythm()
            .pat("comp", 3, "....4...3", "..3....4.")
            .pat("answer", 1, "........4"),
    };
    chillPacks(s, "off", 12, 8, crashAcoustic());
    s.wp3.liveKit = true;
    s.fills.weights = fillWeights("16 18 14 8 6 2 4 6 4 4 4");
    // Same lead and rest as the swing, with the bar length changed to nine: steps 0, 3 and 6 get
    // 106 and the six between get 88.
    s.fills.accentCurvePct = accentBeats(9, 3, 106, 88);
    return s;
}

StyleDef neoSoul() {
    StyleDef s = makeStyle(Family::DowntempoJazz, "neosoul", "Neo Soul", {70, 95, 84}, {95, 56, 64},
                           "The neo-soul pocket: a loose, late kick, a snare dragged behind two and four, swung "
                           "sixteenth hats or ride, rim clicks and a soft shaker.");
    // The drag in the snare is a faint 2 at step 11, just ahead of the full hit at step 12; the
    // backbeat itself stays on the grid. The kick's "late" figure moves the hits of "pocket" from
    // steps 7 and 10 to 9 and 11. Rim clicks keep off steps 4 and 12, where the snare plays, and
    // the hat gives way to the ride through excl.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Classic 40, Kick_Acoustic_Room 30, Kick_Downtempo 30")
            .gainPct(100).straight()
            .pat("pocket", 5, "9......6..7.....")
            .pat("late", 3, "9........6.7....")
            .pat("answer", 2, "9......6..7.....", "9.....6...7..5.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_LoFi 40, Snare_Acoustic 40, Snare_HH_Retro 20")
            .gainPct(50)
            .pat("dragged", 4, "....8......28...")
            .pat("2-4", 2, "....8.......8..."),
        part("rim", "rim", "SNARE")
            .pres(40).fam("Snare_Rimshot 100").fam3("Snare_Rimshot_Acoustic 60, Snare_Rimshot 40")
            .gainPct(26)
            .pat("click", 2, "...5.....5....5.")
            .pat("click-b", 1, "......5.......5."),
        part("ride", "ride", "RIDE")
            .pres(35).fam("Ride_Smooth 70, Ride_Main 30")
            .gainPct(18)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 50, Closed_Hat_Grain 50")
            .gainPct(18).fixedRhythm().excl("ride")
            .pat("swung16", 3, "5243524352435243")
            .pat("8ths+skip", 1, "6.4.6.436.4.6.43"),
        part("shaker", "shaker", "SHAKER")
            .pres(45).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(14)
            .pat("16ths", 1, "4142414241424142"),
    };
    chillPacks(s, "auto", 12, 8, crashLoFi());
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 12;
    return s;
}

}  // namespace

// Order here is the order callers receive. A builder left out of the list would be unreachable,
// since the builders are local to this source.
std::vector<StyleDef> downtempoJazzStyles() {
    return {tripHop(), chillout(), jazzSwing(), jazzWaltz(), neoSoul()};
}

}  // namespace km::rulebook
