// Pop & rock. Band grooves: snare on two and four (beats two and four of the 12/8 bar in the
// shuffle and the ballad), kick on one and three with pushes, eighth hats or a ride that replaces
// them, tom fills at the phrase ends.
// - dance pop: four-on-the-floor with clap or snare on two and four, off-beat hats, shaker;
// - rock: kick on one and three with the "and" of three, eighth hats or ride, live kit;
// - synthwave: big gated snare on two and four over a machine kick, sixteenth hats, synth toms;
// - pop punk: 150-200 BPM, a fast backbeat over a driving or four-on-the-floor kick, live kit;
// - shuffle 12/8: triplet shuffle on hats or ride (x.x per beat), live kit;
// - ballad 12/8: every eighth on the hat or ride, heavy snare on two and four.
// The engine's step lasts a sixteenth of the tempo, so on the 12-step triplet grids the tempo is
// three quarters of the felt dotted-quarter beat.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

void popPacks(StyleDef& s, const std::string& mode) {
    s.wp5.mode = mode;
    if (mode == "auto") s.wp5.roles = pumpGentle();
    if (mode == "beat" || mode == "kick") s.wp5.roles = pumpClub();
    s.wp2.earCandy = {ear("glass", 4), ear("mid_sweet", 4)};
}

Part rockKick(const char* families) {
    return part("kick", "kick", "KICK").fam(families).fam3("Kick_Acoustic_Main 40, Kick_Acoustic_Bright 30, Kick_Acoustic_Room 30")
        .gainPct(100).straight().fixedRhythm();
}

Part rockSnare() {
    return part("snare", "snare", "SNARE").fam("Snare_Main 70, Snare_Heavy 30")
        .fam3("Snare_Acoustic 85, Snare_Heavy 15").gainPct(56).fixedRhythm();
}

// The top line is the hat or the ride: the ride is drawn first (its presence is its share) and
// the hat, written after it, gives way to it.
Part rockRide() {
    return part("ride", "ride", "RIDE").pres(35).fam("Ride_Main 100").fam3("Ride_Acoustic 70, Ride_Main 30")
        .gainPct(22);
}

Part rockHat() {
    return part("hat", "closed_hat", "CLOSED_HAT").fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
        .fam3("Hat_Closed_Acoustic 70, Closed_Hat_Main 30").gainPct(22).fixedRhythm().excl("ride");
}

Part rockTom() {
    return part("tom", "tom", "TOM").pres(35).fam("Tom_Acoustic 70, Tom_Retro 30").fam3("Tom_Acoustic 100").gainPct(32);
}

StyleDef popDance() {
    StyleDef s = makeStyle(Family::PopRock, "pop_dance", "Dance Pop", {115, 128, 122}, {10, 51, 54},
                           "Radio dance-pop: a clean four-on-the-floor, clap or snare on two and four, off-beat "
                           "hats and a shaker keeping the sixteenths bright.");
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 50, Kick_House_Dance 30, Kick_House_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .pres(60).fam("Snare_Main 100").fam3("Snare_Dance_Main 60, Snare_Dance_Tight 40")
            .gainPct(50).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+roll", 1, "....9.......9.66"),
        part("clap", "clap", "CLAP")
            .fam("Clap_Main 50, Clap_Reflected 30, Clap_Natural 20")
            .gainPct(52).straight().fixedRhythm().excl("snare")
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..5"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat+tick", 2, "..83..83..83..83")
            .pat("offbeat+push", 2, "..83..83..83.383")
            .pat("e+and", 1, ".38..38..38..38.")
            .pat("8ths", 1, "5.8.5.8.5.8.5.8."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(60).fam("Open_Hat_Main 100")
            .gainPct(26).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
        part("shaker", "shaker", "SHAKER")
            .pres(55).fam("Shaker_Fast 60, Shaker_Shell_Soft 40")
            .gainPct(16)
            .pat("16ths", 1, "5253525352535253"),
    };
    popPacks(s, "kick");
    s.wp5.reverseClap[0] = 10;
    s.wp3.p4 = 28;
    s.fills.accentCurvePct = accentOffbeat16();
    return s;
}

StyleDef rock() {
    StyleDef s = makeStyle(Family::PopRock, "rock", "Rock Beat", {100, 140, 120}, {5, 50, 53},
                           "The rock beat on a live kit: kick on one and three with the \"and\" of three, a fat "
                           "snare on two and four, eighth hats or a ride, tom fills into the phrase.");
    s.parts = {
        rockKick("Kick_Acoustic_Main 40, Kick_Acoustic_Bright 30, Kick_Acoustic_Stomp 30")
            .pat("rock", 5, "9.......9.7.....")
            .pat("straight", 2, "9.......9.......")
            .pat("push", 2, "9.......9.7.....", "9.7.....9.7....."),
        rockSnare()
            .pat("2-4", 1, "....9.......9..."),
        rockRide()
            .pat("8ths", 1, "8.6.8.6.8.6.8.6."),
        rockHat()
            .pat("8ths", 4, "8.6.8.6.8.6.8.6.")
            .pat("quarters", 1, "8...8...8...8..."),
        rockTom()
            .pat("fill", 1, "................", "........8.8.7.7."),
    };
    popPacks(s, "off");
    s.wp3.p4 = 30;
    s.wp3.liveKit = true;
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

StyleDef synthwave() {
    StyleDef s = makeStyle(Family::PopRock, "synthwave", "Synthwave", {80, 118, 100}, {0, 50, 50},
                           "80s synthwave: a big gated snare on two and four over a machine kick, sixteenth hats, "
                           "an off-beat open hat and synth toms falling into the chorus.");
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Classic 40, Kick_House_Classic 30, Kick_Acoustic_Hybrid 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 3, "9...9...9...9...")
            .pat("rock", 2, "9.......9.7....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Heavy 50, Snare_Main 50").fam3("Snare_Retro 50, Snare_Heavy 25, Snare_Blooming 25")
            .gainPct(58).straight()
            .pat("gated", 1, "....9.......9..."),
        part("clap", "clap", "CLAP")
            .pres(45).fam("Clap_Retro 70, Clap_Reflected 30")
            .gainPct(44).straight()
            .pat("2-4", 3, "....8.......8...")
            .pat("4-only", 1, "............8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(20).straight().fixedRhythm()
            .pat("16ths", 2, "5373537353735373")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 100")
            .gainPct(22).straight()
            .pat("offbeat", 1, "..7...7...7...7."),
        part("tom", "tom", "TOM")
            .pres(40).fam("Tom_Retro 70, Tom_EDM 30")
            .gainPct(30).straight()
            .pat("fall", 1, "................", "........8.8.7.6."),
    };
    popPacks(s, "kick");
    s.wp3.p4 = 28;
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

StyleDef popPunk() {
    StyleDef s = makeStyle(Family::PopRock, "poppunk", "Pop Punk", {150, 200, 175}, {0, 50, 50},
                           "Pop punk at full speed on a live kit: the snare on two and four over a driving kick or a "
                           "kick on every beat, or the skate beat's snare on every \"and\", eighth hats or a "
                           "crashing ride.");
    // The skate beat (a kick on every beat under a snare on every "and") comes as a pair: the skate
    // kick is drawn first, the kick and the snare give way to it, and the skate snare plays
    // exactly when the snare gives way. Kick and snare figures are otherwise drawn apart, so every
    // snare figure sits over every kick.
    s.parts = {
        part("skate_kick", "kick", "KICK")
            .pres(25).fam("Kick_Acoustic_Bright 50, Kick_Acoustic_Main 30, Kick_Acoustic_Stomp 20")
            .fam3("Kick_Acoustic_Main 40, Kick_Acoustic_Bright 30, Kick_Acoustic_Room 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("skate", 1, "9...9...9...9..."),
        rockKick("Kick_Acoustic_Bright 50, Kick_Acoustic_Main 30, Kick_Acoustic_Stomp 20")
            .excl("skate_kick")
            .pat("drive", 3, "9.......9.7.....")
            .pat("floor", 2, "9...9...9...9..."),
        rockSnare()
            .excl("skate_kick")
            .pat("2-4", 5, "....9.......9...")
            .pat("2-4+push", 1, "....9.......9.7."),
        part("skate_snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Heavy 30").fam3("Snare_Acoustic 85, Snare_Heavy 15")
            .gainPct(54).straight().fixedRhythm().excl("snare")
            .pat("skate", 3, "..8...9...8...9.")
            .pat("skate+push", 1, "..8...9...8...9.", "..8...9...8...99"),
        rockRide()
            .pres(45)
            .pat("8ths", 1, "8.6.8.6.8.6.8.6."),
        rockHat()
            .pat("8ths", 4, "8.6.8.6.8.6.8.6.")
            .pat("quarters", 1, "8...8...8...8..."),
        rockTom()
            .pat("fill", 1, "................", "........8.7.7.6."),
    };
    popPacks(s, "off");
    s.wp3.p4 = 34;
    s.wp3.liveKit = true;
    s.fills.intensity = {20, 50, 30};
    return s;
}

StyleDef shuffleRock() {
    StyleDef s = makeStyle(Family::PopRock, "shuffle_rock", "Shuffle 12/8", {66, 90, 78}, {0, 50, 50},
                           "The blues-rock shuffle in 12/8: hats or ride on the first and last triplet of every "
                           "beat, kick on one and three, snare on two and four, on a live kit.");
    s.stepsPerBar = 12;
    s.beatSteps = 3;
    s.parts = {
        rockKick("Kick_Acoustic_Main 50, Kick_Acoustic_Room 50")
            .pat("one-three", 3, "9.....9.....")
            .pat("pickup", 2, "9....59.....", "9....59....5")
            .pat("four", 1, "9..7..9..7.."),
        rockSnare()
            .pat("2-4", 3, "...9.....9..")
            .pat("2-4+ghost", 1, "...9..3..9.3")
            .pat("2-4+drag", 1, "..39....39.."),
        rockRide()
            .pat("shuffle", 1, "8.58.58.58.5"),
        rockHat()
            .pat("shuffle", 4, "8.58.58.58.5")
            .pat("quarters", 1, "8..8..8..8.."),
        rockTom()
            .pat("fill", 1, "............", "......8.87.7"),
    };
    popPacks(s, "off");
    s.wp3.liveKit = true;
    s.wp6.swing = false;
    crashRule(s, 24, 16, crashAcoustic());
    s.fills.accentCurvePct = accentBeats(12, 3, 110, 84);
    return s;
}

StyleDef ballad() {
    StyleDef s = makeStyle(Family::PopRock, "ballad", "Ballad 12/8", {42, 60, 52}, {0, 50, 50},
                           "The 12/8 ballad: every eighth on the hat or ride, a soft kick on one and three, a heavy "
                           "snare on two and four and slow tom fills.");
    s.stepsPerBar = 12;
    s.beatSteps = 3;
    s.parts = {
        rockKick("Kick_Acoustic_Room 50, Kick_Acoustic_Main 30, Kick_Downtempo 20")
            .gainPct(95)
            .pat("one-three", 3, "9.....7.....")
            .pat("pickup", 2, "9....57.....", "9....57....5")
            .pat("one-three+push", 1, "9.....7.5...")
            .pat("one", 1, "9..........."),
        rockSnare()
            .pat("2-4", 3, "...9.....9..")
            .pat("2-4+ghost", 1, "...9.....9.3")
            .pat("2-4+drag", 1, "...9....49.."),
        rockRide()
            .pat("eighths", 1, "755755755755"),
        rockHat()
            .pat("eighths", 3, "755755755755")
            .pat("ding-da", 1, "7.57.57.57.5")
            .pat("quarters", 1, "7..7..7..7.."),
        rockTom()
            .pat("fill", 1, "............", "......7.76.6"),
    };
    popPacks(s, "off");
    s.wp6.swing = false;
    crashRule(s, 20, 12, crashAcoustic());
    s.fills.accentCurvePct = accentBeats(12, 3, 108, 86);
    return s;
}

}  // namespace

std::vector<StyleDef> popRockStyles() {
    return {popDance(), rock(), synthwave(), popPunk(), shuffleRock(), ballad()};
}

}  // namespace km::rulebook
