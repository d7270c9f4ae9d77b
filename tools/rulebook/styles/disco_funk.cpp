// Disco & funk.
// - disco: four-on-the-floor, snare (and clap) on two and four, sixteenth closed hats with the
//   open hat on every off-beat, a tambourine; the forward/reverse hats may pair in disco style;
// - funk: the syncopated kick of the breakbeat era, a snare on two and four full of ghost notes,
//   busy sixteenth hats, a cowbell; played as a live kit;
// - italo: a drum machine's four-on-the-floor, clap on two and four, machine sixteenths and
//   synth toms;
// - boogie: post-disco, kick on one and three with a skip, clap and snare on two and four,
//   swung sixteenths and conga.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Builds the disco and funk styles as plain data. A builder takes a StyleDef from makeStyle, so
// the family's fill habits and rule-pack defaults are in place first, then writes its parts and
// calls discoPacks for what the four have in common: pump mode, ear candy and crash rule. Settings
// peculiar to one style are written around that call. What discoPacks also writes, such as the wp5
// roles, has to be set after it or it can be overwritten. The builders share no state, and
// discoFunkStyles gathers their results.
void discoPacks(StyleDef& s, const std::string& mode, double cap) {
    s.wp5.mode = mode;
    // Any mode other than "off" replaces the role table with the club one. With "off" the table
    // that makeStyle left stays, and the caller may write its own afterwards, as funk does.
    if (mode != "off") s.wp5.roles = pumpClub();
    s.wp2.earCandy = {ear("cowbell_main", 10), ear("glass", 4), ear("mid_sweet", 6)};
    // The four-bar chance is derived from the cap, so one number moves both: a cap of 16 gives a
    // chance of 24, a cap of 12 gives 20.
    crashRule(s, cap + 8, cap, crashAcoustic());
}

StyleDef disco() {
    StyleDef s = makeStyle(Family::DiscoFunk, "disco", "Disco / Nu-Disco", {115, 130, 122}, {30, 52, 58},
                           "Four-on-the-floor with the snare and clap on two and four, sixteenth closed hats and "
                           "the open hat hissing on every off-beat, a tambourine shaking along.");
    // A pattern string has one character per step, sixteen to the bar: a dot is a rest and a digit
    // a hit, louder as it rises. Beats start at steps 0, 4, 8 and 12 counted from zero, so the
    // snare's 9s at steps 4 and 12 are two and four, and the 4 at step 15 of its second figure is
    // a soft pickup into the next bar. The clap's flam puts a 4 at step 11, right before the 8 on
    // four. A string that is a character short would shift the hits behind the gap.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Classic 40, Kick_Acoustic_Main 30, Kick_House_Dance 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_Acoustic 40, Snare_Retro 30, Snare_Dance_Main 30")
            .gainPct(50).fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..4"),
        part("clap", "clap", "CLAP")
            .pres(55).fam("Clap_Classic 50, Clap_Natural 50")
            .gainPct(42).fixedRhythm()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+flam", 1, "....8......48..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(22).fixedRhythm()
            .pat("16ths", 3, "5373537353735373")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 60, Open_Hat_Clean 40")
            .gainPct(30).straight()
            .pat("offbeat", 4, "..9...9...9...9.")
            .pat("offbeat+lift", 1, "..9...9...9...99"),
        part("tamb", "perc_high", "PERC")
            .pres(60).fam("Perc_High_Tamb 80, Perc_High 20")
            .gainPct(20).fixedRhythm()
            .pat("16ths", 2, "6363636363636363")
            .pat("2-4", 1, "....8.......8..."),
    };
    discoPacks(s, "beat", 16);
    s.wp5.frHatsPct = 14;
    s.kitCharacter = {50, 50};
    // The curve holds one factor per step of a 16-step bar, the length these patterns are written
    // in; its stress on the "and" agrees with the open hat at steps 2, 6, 10 and 14.
    s.fills.accentCurvePct = accentOffbeat16();
    return s;
}

// Differs from its neighbours in leaving the pump mode "off" and in carrying its groove in written
// ghost notes rather than in a steady kick.
StyleDef funk() {
    StyleDef s = makeStyle(Family::DiscoFunk, "funk", "Funk", {90, 115, 102}, {40, 53, 58},
                           "Funk on a live kit: a syncopated kick, a snare on two and four full of ghost notes, busy "
                           "sixteenth hats with an open-hat lift, and a cowbell in the pocket.");
    // The snare's 9s at steps 4 and 12 are the backbeat, its 3s at steps 7, 9, 11 and 15 the
    // ghosts. A figure with two strings, such as the kick's "answer", spans two bars: the first
    // repeats "drummer" and the second replies to it. The closed hat names the ride in excl, so
    // that string must follow the ride part if it is renamed.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 40, Kick_Acoustic_Bright 30, Kick_Acoustic_Room 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("drummer", 5, "9.7.......9..7..")
            .pat("pocket", 3, "9.....7...9..6..")
            .pat("answer", 2, "9.7.......9..7..", "9.....7.7.....6."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Acoustic 60, Snare_Retro 40")
            .gainPct(54)
            // One figure: a plain backbeat beside it never won a loop; the ghost-note pass adds
            // ghosts around the written ones.
            .pat("ghosts", 1, "....9..3.3.39..3"),
        part("ride", "ride", "RIDE")
            .pres(30).fam("Ride_Main 100").fam3("Ride_Acoustic 60, Ride_Main 40")
            .gainPct(20)
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40").fam3("Hat_Closed_Acoustic 60, Closed_Hat_Main 40")
            .gainPct(22).fixedRhythm().excl("ride")
            .pat("16ths", 3, "7575757575757575")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 70, Open_Hat_Clean 30").fam3("Hat_Open_Acoustic 60, Hat_Open_Dance 40")
            .gainPct(22)
            .pat("lift", 1, "..............8."),
        part("perc1", "perc_mid", "PERC")
            .pres(45).fam("Perc_Main 60, Perc_High 40")
            .gainPct(22).straight()
            .pat("cowbell", 1, "9...7...9...7.7."),
    };
    // The first two strings repeat the name and role of the percussion part above, which plays the
    // cowbell figure; renaming that part means changing them here as well.
    s.wp2.partSpecial = {{"perc1", "perc_mid", "Perc_Cowbell_Main", 60}};
    discoPacks(s, "off", 12);
    // Comes after discoPacks so that this short table for the two hats stands whatever mode is
    // passed. With "off" the call leaves the roles alone, but any other mode would put the club
    // table over an earlier assignment.
    s.wp5.roles = {{"closed_hat", {30, 15, 30}}, {"open_hat", {5, 8, 15}}};
    s.wp5.frHatsPct = 10;
    s.kitCharacter = {100, 0};
    s.fills.accentCurvePct = accentSwing16();
    // This density comes on top of the four ghosts already written into the snare figure, so
    // raising either one thickens the same part.
    s.fills.ghostDensityPct = 14;
    return s;
}

StyleDef italo() {
    StyleDef s = makeStyle(Family::DiscoFunk, "italo", "Italo Disco", {110, 128, 120}, {5, 50, 53},
                           "A drum machine's four-on-the-floor with a clap on two and four, machine-tight "
                           "sixteenth hats, an off-beat open hat and synth toms rolling into the phrase.");
    // The six parts are marked straight, which keeps the machine feel. The closed hat's "16ths"
    // figure turns the usual stress round: 3 on the even steps, 7 on the odd ones between them.
    // The tom figure is two bars long, and its first string is sixteen rests so that the falling
    // 8, 7, 6 lands at steps 10, 12 and 14 of the second bar, leading into what follows.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Classic 50, Kick_Techno_Classic 30, Kick_House_Dance 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Retro 60, Clap_Classic 40")
            .gainPct(50).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(40).fam("Snare_Main 100").fam3("Snare_Retro 60, Snare_HH_Retro 40")
            .gainPct(42).straight()
            .pat("2-4", 1, "....8.......8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).straight().fixedRhythm()
            .pat("16ths", 2, "3737373737373737")
            .pat("offbeat+tick", 1, "..83..83..83..83"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(70).fam("Open_Hat_Main 100")
            .gainPct(26).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
        part("tom", "tom", "TOM")
            .pres(40).fam("Tom_Retro 70, Tom_EDM 30")
            .gainPct(28).straight()
            .pat("synth-toms", 1, "................", "..........8.7.6."),
    };
    // Passes the same mode and cap as disco, so both get the club pump table and a crash chance of
    // 24 under a cap of 16.
    discoPacks(s, "beat", 16);
    s.fills.accentCurvePct = accentOffbeat16();
    return s;
}

StyleDef boogie() {
    StyleDef s = makeStyle(Family::DiscoFunk, "boogie", "Boogie", {105, 118, 112}, {80, 52, 58},
                           "Post-disco boogie: kick on one and three with a skip, clap and snare on two and four, "
                           "swung sixteenth hats and a conga bubbling under the synth bass.");
    // The kick's "skip" figure hits one and three at steps 0 and 8, then step 10, two sixteenths
    // after three. It is marked straight, while the hats, snare, clap and conga are not. The open
    // hat lifts at steps 6 and 14, the "and" of two and of four, and the conga's second bar adds
    // hits at steps 2 and 14 to vary the first.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Classic 40, Kick_Acoustic_Main 30, Kick_HH_Classic 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("skip", 4, "9.......9.7.....")
            .pat("four", 2, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_Retro 50, Snare_Dance_Main 50")
            .gainPct(48)
            .pat("2-4", 1, "....9.......9..."),
        part("clap", "clap", "CLAP")
            .pres(60).fam("Clap_Classic 50, Clap_Retro 50")
            .gainPct(44)
            .pat("2-4", 1, "....8.......8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).fixedRhythm()
            .pat("swung16", 3, "6364636463646364")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 100")
            .gainPct(22)
            .pat("lift", 1, "......7.......7."),
        part("conga", "perc_low", "PERC")
            .pres(55).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(26)
            .pat("bubble", 1, "......7...7.8...", "..5...7...7.8.5."),
    };
    // Stays in force after the next call, because discoPacks assigns the ear-candy list in wp2 and
    // leaves this slot alone.
    s.wp2.earCandySlot = 1;
    discoPacks(s, "beat", 12);
    s.fills.accentCurvePct = accentSwing16();
    return s;
}

}  // namespace

// The builders are local to this source, so a new style reaches callers by being added to this
// list. The result is built afresh on a call and belongs to the caller.
std::vector<StyleDef> discoFunkStyles() {
    return {disco(), funk(), italo(), boogie()};
}

}  // namespace km::rulebook
