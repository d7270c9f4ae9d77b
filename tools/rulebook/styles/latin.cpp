// Latin & Caribbean. The grooves grow from a few cells:
// - dembow (reggaeton, Dominican dembow, moombahton): a kick on every beat against the snare on
//   the 3-3-2 positions 4, 7, 12 and 15 of the bar;
// - the clave (salsa, son, bossa): three strokes against two over two bars; the percussion locks
//   to it: cowbell on the beat, conga tumbao with slaps on two and four and open tones on four-and,
//   cascara on the timbale shell, guiro scraping eighths;
// - cumbia: kick on one and three, the scraping guacharaca and the conga;
// - samba: surdo on two (and four), caixa and ganza sixteenths, tamborim teleco-teco;
// - merengue and bachata: the guira scrape, tambora and bongo martillo;
// - dancehall, baile funk, soca: kick-led 3-3-2 patterns, the tamborzao, the soca iron;
// - reggae one drop: nothing on one, kick and rim together on three; ska: off-beat skank.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// The shared last step of every style here except bossa(). It expects an s that makeStyle has
// already filled and changes it in place: mode, ear candy and its maximum are assigned outright,
// roles only for some modes, and p4, cap and banks go on unchanged to crashRule. Since it
// overwrites, a style that wants its own ear candy has to set it after this call, as salsa() does;
// partPatterns, partSpecial and earCandySlot are not assigned here, so the styles set those before
// it.
void latinPacks(StyleDef& s, const std::string& mode, double p4, double cap, const Weights& banks) {
    s.wp5.mode = mode;
    // The test is an exact string match. The styles below pass "beat", "kick" or "off"; with
    // "off", or with a misspelt mode, the roles stay as makeStyle left them while the mode itself
    // is still stored.
    if (mode == "beat" || mode == "kick") s.wp5.roles = pumpClub();
    // A plain assignment, so anything already in the list is dropped rather than added to. Two of
    // the three entries are bell and clave sounds that some styles also play as parts of their
    // own, which is why salsa() swaps the list for a shorter one.
    s.wp2.earCandy = {ear("cowbell_main", 10), ear("high_bell", 6), ear("clave", 10)};
    s.wp2.earCandyMax = 2;
    crashRule(s, p4, cap, banks);
}

// The snare of dembow: the 3-3-2 cell on steps 4, 7, 12 and 15 against the kick on every beat.
std::vector<Pattern> dembowSnares() {
    // All four keep the strokes on 4, 7, 12 and 15. Counted with the kicks on 1 and 9 this gives
    // 1, 4, 7, 9, 12, 15, so the gaps run 3, 3, 2 twice over. The variants only add to that: a
    // light 3 on step 10, an 8 on step 9 together with the kick of beat three, or, in the two-bar
    // roll, a second bar with strokes on 14 and 16 as well. Keep the four base strokes in any new
    // variant, because both reggaeton() and moombahton() take this list.
    return {
        pattern("dembow", 6, "...9..9....9..9."),
        pattern("dembow+ghost", 2, "...9..9..3.9..9."),
        pattern("perreo", 2, "...9..9.8..9..9."),
        pattern("dembow-roll", 1, "...9..9....9..9.", "...9..9....9.999"),
    };
}

// Builds the style in three stages: makeStyle for the identity and number ranges, the part table,
// then the wp2, pack and fill settings. The dembow snare is given twice, once in the part table
// and once through partPatterns, so a change to the figure has to be made in both places.
StyleDef reggaeton() {
    StyleDef s = makeStyle(Family::Latin, "reggaeton", "Reggaeton", {88, 100, 94}, {10, 51, 54},
                           "The dembow: a kick on every beat under the snare's 3-3-2 figure on steps 4, 7, 12 and "
                           "15, straight eighth hats, shaker and timbal fills.");
    // Each pattern string is one bar of sixteen characters, one per sixteenth note: a dot is
    // silence and a digit is a stroke, with low digits for ghosts and 9 for main strokes. Beats
    // fall on characters 1, 5, 9 and 13. A dropped or extra character moves every later stroke off
    // its step, so count to sixteen when editing. The numbers inside each fam and fam3 list add up
    // to 100 throughout the tables below.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 50, Kick_Trap 30, Kick_HH_Classic 20")
            .gainPct(100).straight()
            .pat("four", 5, "9...9...9...9...")
            .pat("four+pickup", 2, "9...9...9...9..5"),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Moombah 40, Snare_HH 30, Snare_Dance_Tight 30")
            .gainPct(54).straight().fixedRhythm()
            .pat("dembow", 6, "...9..9....9..9.")
            .pat("dembow+roll", 2, "...9..9....9.99."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).straight().fixedRhythm()
            .pat("8ths", 3, "7.5.7.5.7.5.7.5.")
            .pat("offbeat", 1, "..7...7...7...7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(35).fam("Open_Hat_Main 100")
            .gainPct(20).straight()
            .pat("lift", 2, "..............6.")
            .pat("offbeat2", 1, "......6.......6."),
        part("shaker", "shaker", "SHAKER")
            .pres(50).fam("Shaker_Fast 60, Shaker_Shell_Soft 40")
            .gainPct(16)
            .pat("16ths", 1, "5253525352535253"),
        part("perc1", "perc_mid", "PERC")
            .pres(40).fam("Perc_Main 60, Perc_High 40")
            .gainPct(22).straight()
            .pat("timbal", 1, "..........6.6.66"),
    };
    // The key "snare" is the part's name, the first argument of part() above; rename the part and
    // this entry no longer refers to it. The list differs from the part's own patterns: there the
    // roll is a single bar with strokes on 14 and 15, here it is the second bar of a pair.
    s.wp2.partPatterns = {{"snare", dembowSnares()}};
    latinPacks(s, "beat", 10, 6, crashElectronic());
    // Set after latinPacks, like the other accent curves in these styles. Only reggaeton() and
    // salsa() choose the clave curve, and reggaeOneDrop() the swing one; the rest keep what
    // makeStyle provides.
    s.fills.accentCurvePct = accentClave16();
    return s;
}

// The kick leaves most of the bar open here: "bashment" strikes steps 1, 8 and 9, so the 7 on step
// 8 is a push into beat three. The rim fills the gaps and the snare holds the backbeat, so the
// bounce comes from the three parts together and not from the kick alone.
StyleDef dancehall() {
    StyleDef s = makeStyle(Family::Latin, "dancehall", "Dancehall", {90, 110, 100}, {25, 52, 58},
                           "Bashment: a bouncing kick (or steppers on every beat), the snare on two and four, a "
                           "rim clapping the 3-3-2 Diwali figure and busy sixteenth hats.");
    // In the kick's "answer" the first bar is the bashment figure and the second replaces the
    // stroke on 9 with one on 11, so beat three is left open every other bar. The hat's
    // "skip-beat" is silent on 1, 5, 9 and 13, leaving the beats to the kick and snare. The two
    // tick patterns share no step: one uses 4, 12 and 16, the other 2, 6, 10 and 14.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 50, Kick_HH_Classic 30, Kick_Trap 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("bashment", 5, "9......79.......")
            .pat("steppers", 3, "9...9...9...9...")
            .pat("answer", 2, "9......79.......", "9......7..7....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_HH 40, Snare_Dance_Tight 30, Snare_Moombah 30")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("three", 2, "........9......."),
        part("rim", "rim", "SNARE")
            .pres(55).fam("Snare_Rimshot 100")
            .gainPct(32).straight().fixedRhythm()
            .pat("diwali", 3, "9..7..7...7..7..")
            .pat("skank", 1, "..7...7...7...7."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 80, Closed_Hat_Grain 20")
            .gainPct(22).fixedRhythm()
            .pat("16ths", 2, "6363636363636363")
            .pat("skip-beat", 0.5, ".636.636.636.636")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).straight().fixedRhythm()
            .pat("tick", 2, "...5.......5...5")
            .pat("tick-b", 1, ".5...5...5...5.."),
    };
    latinPacks(s, "beat", 12, 6, crashElectronic());
    return s;
}

// Kick and low percussion are written to play the same figure, so the drum doubles the kick:
// "tamborzao" and "atabaque" are the same string. Change one and the other should be looked at
// too, or the unison between them breaks up.
StyleDef baileFunk() {
    // The first three numbers are tempos: 120 and 140 are the ends of the range and the third,
    // 130, is the tempo the text names. The text repeats that figure, so keep the two in step.
    StyleDef s = makeStyle(Family::Latin, "baile_funk", "Baile Funk", {120, 140, 130}, {15, 51, 55},
                           "Funk carioca at 130 BPM: the tamborzao, kick and atabaque drum on the 3-3-4-3-3 "
                           "figure, a clap on two and four, sixteenth hats and shouty percussion.");
    // The strokes of "tamborzao" fall on 1, 4, 7, 11 and 14, and the next bar starts at 17, which
    // gives the gaps 3, 3, 4, 3, 3. The second bar of "answer" moves to 1, 4, 7, 9, 12 and 15, and
    // "atabaque-b" is that same bar without its first stroke, so over it the kick has the downbeat
    // to itself.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Trap 40, Kick_HH_Modern 40, Kick_Techno_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("tamborzao", 5, "9..7..7...9..7..")
            .pat("volt", 3, "9.....9...9.9...")
            .pat("answer", 2, "9..7..7...9..7..", "9..7..7.9..7..7."),
        part("clap", "clap", "CLAP")
            .fam("Clap_HH_Modern 50, Clap_Trap_Main 30, Clap_Main 20")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(40).fam("Snare_Main 100").fam3("Snare_HH 50, Snare_Dance_Tight 50")
            .gainPct(44).straight()
            .pat("off", 1, "......8.......8."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(20).straight().fixedRhythm()
            .pat("16ths", 2, "6363636363636363")
            .pat("skip-beat", 0.5, ".636.636.636.636")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("perc1", "perc_low", "PERC")
            .fam("Perc_Low 70, Perc_Main 30")
            .gainPct(34).straight().fixedRhythm()
            .pat("atabaque", 3, "9..7..7...9..7..")
            .pat("atabaque-b", 1, "...7..7.9..7..7."),
        part("perc2", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).straight()
            .pat("shout", 1, ".......6.......6"),
    };
    // The one style that passes "kick" as its mode. Its kick follows the syncopated figure and
    // leaves beats two and four empty in "tamborzao", unlike the four-on-the-floor styles that
    // pass "beat". The roles are the same for both modes.
    latinPacks(s, "kick", 12, 6, crashElectronic());
    return s;
}

// The exception among these builders: it never calls latinPacks, so it gets no mode, roles, ear
// candy or crash rule from there and keeps whatever makeStyle set for them.
StyleDef bossa() {
    StyleDef s = makeStyle(Family::Latin, "bossa", "Bossa Nova", {120, 145, 130}, {20, 52, 56},
                           "Bossa nova: the bass drum's two-beat pulse with its pickups on the \"and\", the "
                           "cross-stick playing the two-bar bossa clave, soft eighths on the hat or ride and a "
                           "shaker.");
    // This switch and the next belong with leaving out the latinPacks call. If packs are turned on
    // for this style, the settings which that helper makes for the others have to be supplied as
    // well.
    s.packs = false;
    s.fills.given = false;
    // The kick plays 1, 7, 9 and 15, each main stroke on a half bar with its pickup two steps
    // before the next one. The three side of the clave has 1, 7 and 13, the two side 5 and 11, so
    // the kick and rim meet on 1 and 7 in one bar and nowhere in the other. The ride and hat carry
    // the same eighths, and excl("ride") on the hat keeps the two from doubling each other.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 50, Kick_Acoustic_Muffled 30, Kick_Downtempo 20")
            .gainPct(90).straight()
            .pat("two-beat", 1, "9.....7.9.....7."),
        // The bossa clave spans two bars at this tempo, its three side first or its two side.
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100")
            .gainPct(34).straight().fixedRhythm()
            .pat("bossa-clave", 3, "9.....7.....7...", "....7.....7.....")
            .pat("bossa-clave-2-3", 1, "....7.....7.....", "9.....7.....7..."),
        part("ride", "ride", "RIDE")
            .pres(35).fam("Ride_Smooth 100")
            .gainPct(16)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 70, Closed_Hat_Main 30")
            .gainPct(18).excl("ride")
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        part("shaker", "shaker", "SHAKER")
            .pres(60).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(14)
            .pat("16ths", 1, "5253525352535253"),
    };
    return s;
}

// The scrape and the kick divide the work: the kick marks the half bars, and the shaker part
// supplies the motion with a 7 on each beat followed by two softer 5s on its third and fourth
// sixteenths, so steps 1, 3, 4, then 5, 7, 8 and so on. "scrape+" also fills step 14, which runs
// the last beat into the next bar.
StyleDef cumbia() {
    StyleDef s = makeStyle(Family::Latin, "cumbia", "Cumbia", {85, 110, 95}, {20, 52, 56},
                           "Cumbia's two-beat sway: kick on one and three, the guacharaca scraping \"ch-chka\" on "
                           "every beat, the snare answering on two and four, conga and a cowbell.");
    // The variants are small pushes into a main stroke: the kick's "pickup" adds a 7 on step 8
    // before beat three, and the snare's "2-4+flam" adds a soft 5 on step 12 before the 9 on 13.
    // The conga's "answer" keeps the tumbao in its first bar and adds strokes on 3 and 11 in the
    // second.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 40, Kick_HH_Classic 40, Kick_Downtempo 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("one-three", 5, "9.......9.......")
            .pat("pickup", 2, "9......79......."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_Acoustic 50, Snare_Dance_Main 30, Snare_Rimshot 20")
            .gainPct(46).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+flam", 1, "....9......59..."),
        part("guacharaca", "shaker", "SHAKER")
            .fam("Shaker_Shell_Attack_Fast 40, Shaker_Fast 40, Shaker_Sandy_Attack_Fast 20")
            .gainPct(22)
            .pat("scrape", 3, "7.557.557.557.55")
            .pat("scrape+", 1, "7.557.557.557555"),
        part("conga", "perc_low", "PERC")
            .pres(70).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(30)
            .pat("tumbao", 2, "......7.....7.8.")
            .pat("answer", 1, "......7.....7.8.", "..5...7...5.7.8."),
        part("bell", "perc_high", "PERC")
            .pres(45).fam("Perc_High 70, Perc_Main 30")
            .gainPct(22).straight()
            .pat("quarters", 1, "7...7...7...7..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(40).fam("Closed_Hat_Clean 60, Closed_Hat_Main 40")
            .gainPct(18)
            .pat("offbeat", 1, "..7...7...7...7."),
    };
    // The first two fields repeat the name and the second argument of the bell part above, so both
    // must follow if that part changes. The cowbell named here is not in the part's own fam list;
    // this entry is what brings it in.
    s.wp2.partSpecial = {{"bell", "perc_high", "Perc_Cowbell_Main", 40}};
    latinPacks(s, "beat", 10, 0, crashAcoustic());
    return s;
}

// The clave is the reference for the other parts. Both of its patterns put three strokes in the
// first bar and two in the second, and the two-bar kick and cascara are written to that order. A
// clave that began with its two side would set them against the wrong bar.
StyleDef salsa() {
    StyleDef s = makeStyle(Family::Latin, "salsa", "Salsa", {170, 210, 190}, {5, 50, 52},
                           "Everything locks to the clave, son or rumba, in 3-2: cowbell on the beat, the "
                           "conga tumbao with slaps on two and four and open tones on four-and, cascara, guiro.");
    // Son strikes 1, 7 and 13, then 5 and 9; rumba only delays the third stroke from 13 to 15. The
    // clave is the one part in these styles marked noVary(), as well as fixedRhythm(). The kick
    // has a single stroke, step 7 of the first bar, on the second clave stroke; its empty second
    // bar is needed, because without it the stroke would come round in each bar. The cascara has
    // five strokes per bar and moves just one of them, from 7 to 9.
    s.parts = {
        part("kick", "kick", "KICK")
            .pres(55).fam("Kick_Acoustic_Muffled 50, Kick_Acoustic_Room 50")
            .gainPct(70).straight()
            .pat("bombo", 1, "......7.........", "................"),
        part("clave", "perc_high", "PERC")
            .fam("Perc_Wood 70, Perc_High 30")
            .gainPct(34).straight().fixedRhythm().noVary()
            .pat("son-3-2", 3, "9.....9.....9...", "....9...9.......")
            .pat("rumba-3-2", 1, "9.....9.......9.", "....9...9......."),
        part("bell", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Main 40")
            .gainPct(28).straight().fixedRhythm()
            .pat("campana", 3, "9...7...9...7...")
            .pat("campana+", 1, "9...7.7.9...7.7."),
        part("conga", "perc_low", "PERC")
            .fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(32).straight()
            .pat("tumbao", 1, "1.2.7.2.1.2.8.8."),
        part("timbale", "perc_mid", "PERC")
            .pres(70).fam("Perc_Main 60, Perc_Wood 40")
            .gainPct(24).straight()
            .pat("cascara", 1, "7...7.7...7...7.", "7...7...7.7...7."),
        part("guiro", "shaker", "SHAKER")
            .pres(70).fam("Shaker_Shell_Attack_Fast 50, Shaker_Fast 50")
            .gainPct(20).straight()
            .pat("scrape", 1, "7.557.557.557.55"),
    };
    // Two entries, since the clave and the bell share "perc_high" and only the part name tells
    // them apart. Each brings in a sound missing from its part's fam list.
    s.wp2.partSpecial = {{"clave", "perc_high", "Perc_High_Clave", 85}, {"bell", "perc_high", "Perc_Cowbell_Main", 80}};
    latinPacks(s, "off", 12, 0, crashAcoustic());
    // Has to come after latinPacks, which would otherwise put back its three entries and a maximum
    // of 2. The clave and the cowbell are already regular parts of this style, so only the high
    // bell is left as an extra, at 4 instead of 10 or 6 and at most one.
    s.wp2.earCandy = {ear("high_bell", 4)};
    s.wp2.earCandyMax = 1;
    s.fills.accentCurvePct = accentClave16();
    return s;
}

// The weight of the bar lies on two and four: the surdo takes the kick's place with light 3s on
// steps 1 and 9 and full 9s on 5 and 13. Moving the strong strokes to one and three would turn the
// groove round against the caixa and tamborim.
StyleDef samba() {
    StyleDef s = makeStyle(Family::Latin, "samba", "Samba", {95, 110, 102}, {10, 51, 54},
                           "Samba in two: the surdo answering on two and four, the caixa and ganza running accented "
                           "sixteenths, the tamborim's teleco-teco and an agogo bell.");
    // The caixa has no rests, so its rhythm is made by level alone: the 7s fall on 1, 4, 5, 8, 9,
    // 12, 13 and 16, and "rulo" raises 14 and 15 to 7 for a roll at the end. The ganza accents the
    // even sixteenths instead. The tamborim's teleco-teco strikes 1, 3, 6, 8, 10, 13 and 15,
    // crossing to the even steps in the middle of the bar; "carreteiro" plays plain eighths for a
    // bar and then returns to it.
    s.parts = {
        part("surdo", "kick", "KICK")
            .fam("Kick_Acoustic_Room 60, Kick_Acoustic_Muffled 40")
            .gainPct(95).straight().fixedRhythm()
            .pat("two-four", 4, "3...9...3...9...")
            .pat("marcacao", 1, "3...9...3...9.7."),
        part("caixa", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Acoustic 70, Snare_Rimshot_Acoustic 30")
            .gainPct(30).straight()
            .pat("16ths", 2, "7337733773377337")
            .pat("rulo", 1, "7337733773377777"),
        part("ganza", "shaker", "SHAKER")
            .fam("Shaker_Fast 50, Shaker_Sandy_Attack_Fast 50")
            .gainPct(20).straight()
            .pat("16ths", 1, "3636363636363636"),
        part("tamborim", "perc_high", "PERC")
            .fam("Perc_High 70, Perc_Wood 30")
            .gainPct(26).straight().fixedRhythm()
            .pat("teleco-teco", 3, "9.7..7.7.7..7.7.")
            .pat("carreteiro", 1, "9.7.7.7.9.7.7.7.", "9.7..7.7.7..7.7."),
        part("agogo", "perc_mid", "PERC")
            .pres(55).fam("Perc_Main 70, Perc_High 30")
            .gainPct(22).straight()
            .pat("agogo", 1, "7.5...7.5.7...5."),
    };
    latinPacks(s, "off", 12, 0, crashAcoustic());
    return s;
}

// A plain kick on each beat lets the other parts be dense. The guira uses the same step layout as
// the cumbia scrape, but with 9 in place of 7 on the beats, so the beat stands out more against
// the 5s between.
StyleDef merengue() {
    StyleDef s = makeStyle(Family::Latin, "merengue", "Merengue", {120, 160, 140}, {0, 50, 50},
                           "Fast merengue: the guira scraping \"ch-chiki\" sixteenths, the tambora slapping two "
                           "and four with rolls, a kick on every beat and a cowbell.");
    // The tambora leaves step 1 to the kick and puts its 8s on 5 and 13. "jaleo" ends with 15 and
    // 16, and "roll" fills 14 too, so beat four becomes four strokes in a row. Bell and conga both
    // use "perc_mid" but never share a step: the bell has 1, 5, 9 and 13, the conga 3, 7, 11, 14
    // and 15.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 50, Kick_HH_Classic 50")
            .gainPct(90).straight()
            .pat("four", 1, "9...9...9...9..."),
        part("guira", "shaker", "SHAKER")
            .fam("Shaker_Shell_Attack_Fast 50, Shaker_Fast 50")
            .gainPct(24).straight()
            .pat("chiki", 3, "9.559.559.559.55")
            .pat("run", 1, "9.559.559.559555"),
        part("tambora", "perc_low", "PERC")
            .fam("Perc_Low 60, Perc_Wood 40")
            .gainPct(32).straight().fixedRhythm()
            .pat("jaleo", 2, "....8.5.7...8.55")
            .pat("roll", 1, "....8.5.7.7.8555"),
        part("bell", "perc_mid", "PERC")
            .pres(50).fam("Perc_Main 60, Perc_High 40")
            .gainPct(22).straight()
            .pat("quarters", 1, "7...7...7...7..."),
        part("conga", "perc_mid", "PERC")
            .pres(50).fam("Perc_Wood 60, Perc_Main 40")
            .gainPct(24).straight()
            .pat("answer", 1, "..5...5...5..55."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(40).fam("Closed_Hat_Main 100")
            .gainPct(18).straight()
            .pat("offbeat", 1, "..7...7...7...7."),
    };
    // The part name matters here, because the conga has the same "perc_mid" as its second
    // argument; the entry is meant for the bell.
    s.wp2.partSpecial = {{"bell", "perc_mid", "Perc_Cowbell_Main", 45}};
    latinPacks(s, "beat", 10, 0, crashAcoustic());
    return s;
}

// The parts lean towards the end of the bar. The bongo's single 9 is on step 15, the conga is
// silent until 13 and peaks with its 8 on 15 as well, and the kick weakens from 9 on step 1 to 7
// on step 9, so the lift comes late.
StyleDef bachata() {
    StyleDef s = makeStyle(Family::Latin, "bachata", "Bachata", {120, 140, 128}, {10, 51, 54},
                           "Bachata's four-beat step: the bongo martillo with its accent on four, the guira "
                           "scraping, a soft kick on one and three and a conga that rises on four-and.");
    // "martillo+" holds the plain figure for one bar and then raises step 13 from 5 to 9 in the
    // second, giving two accents in a row. The guira runs in eighths with one extra sixteenth on
    // 12; "scrape+" has its extras on 8 and 16 instead, each just before a strong beat.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 60, Kick_Acoustic_Muffled 40")
            .gainPct(85).straight()
            .pat("one-three", 1, "9.......7......."),
        part("bongo", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Wood 40")
            .gainPct(28).straight()
            .pat("martillo", 3, "7.5.5.5.7.5.5.9.")
            .pat("martillo+", 1, "7.5.5.5.7.5.5.9.", "7.5.5.5.7.5.9.9."),
        part("guira", "shaker", "SHAKER")
            .fam("Shaker_Shell_Attack_Fast 60, Shaker_Fast 40")
            .gainPct(22).straight().fixedRhythm()
            .pat("scrape", 3, "9.5.9.5.9.559.5.")
            .pat("scrape+", 1, "9.5.9.559.5.9.55"),
        part("rim", "rim", "SNARE")
            .pres(40).fam("Snare_Rimshot 100")
            .gainPct(26).straight()
            .pat("2-4", 1, "....7.......7..."),
        part("conga", "perc_low", "PERC")
            .pres(60).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(28).straight()
            .pat("four-and", 1, "............7.8."),
    };
    latinPacks(s, "off", 10, 0, crashAcoustic());
    return s;
}

// Two backbeats run at once: the clap sits on 5 and 13 while the dembow snare strikes 4 and 12,
// one sixteenth earlier, and no snare stroke of the basic figure lands on a beat. That offset is
// the point of the groove, so moving either part to meet the other would flatten it.
StyleDef moombahton() {
    StyleDef s = makeStyle(Family::Latin, "moombahton", "Moombahton", {100, 118, 110}, {10, 51, 54},
                           "House slowed to 110 BPM over the dembow: a kick on every beat, the snare on the 3-3-2 "
                           "figure, a clap on two and four and tribal percussion.");
    // The hat's 8s and the open hat share steps 3, 7, 11 and 15; the hat adds a light 3 one step
    // after each. The tribal percussion strikes 4, 7, 10 and 15, so it joins the snare on three of
    // its four strokes and departs from it only by playing 10 in place of 12.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 50, Kick_HH_Modern 30, Kick_House_Hefty 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Heavy 30").fam3("Snare_Moombah 60, Snare_Dance_Tight 40")
            .gainPct(52).straight().fixedRhythm()
            .pat("dembow", 5, "...9..9....9..9.")
            .pat("dembow+roll", 1, "...9..9....9.99."),
        part("clap", "clap", "CLAP")
            .pres(60).fam("Clap_Main 50, Clap_Tropical 50")
            .gainPct(46).straight()
            .pat("2-4", 1, "....9.......9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 80, Closed_Hat_Clean 20")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat+tick", 2, "..83..83..83..83")
            .pat("16ths", 1, "3636363636363636"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 100")
            .gainPct(24).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
        part("perc1", "perc_mid", "PERC")
            .pres(50).fam("Perc_Main 50, Perc_Low 50")
            .gainPct(24).straight()
            .pat("tribal", 1, "...6..6..6....6."),
    };
    // The same list that reggaeton() uses, tied to this style's snare by the part name. An edit in
    // dembowSnares() therefore changes both styles.
    s.wp2.partPatterns = {{"snare", dembowSnares()}};
    latinPacks(s, "beat", 14, 8, crashElectronic());
    return s;
}

// Unlike reggaeton() and moombahton(), this style sets no partPatterns, so its snare figures live
// only in the part table below and changes to dembowSnares() do not reach it.
StyleDef dembow() {
    StyleDef s = makeStyle(Family::Latin, "dembow", "Dembow (Dominican)", {112, 128, 120}, {5, 50, 53},
                           "Dominican dembow: a fast, hard kick on every beat under a snare that hammers the 3-3-2 "
                           "figure and rolls into the next bar, claps doubling it.");
    // The clap repeats the basic snare string, so the two strike together on 4, 7, 12 and 15. The
    // snare's "metralleta" adds 14 and 16, and the second bar of "call" goes on to 9, 11, 13, 15
    // and 16 after the usual 4 and 7. The timbal is silent up to step 13 and then plays 14, 15 and
    // 16, filling the same stretch that leads into the next bar.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 60, Kick_Trap 40")
            .gainPct(100).straight()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Short_Trap 40").fam3("Snare_Moombah 40, Snare_HH 30, Snare_Trap_Main 30")
            .gainPct(54).straight().fixedRhythm()
            .pat("dembow", 4, "...9..9....9..9.")
            .pat("metralleta", 2, "...9..9....9.999")
            .pat("call", 1, "...9..9....9..9.", "...9..9.9.9.9.99"),
        part("clap", "clap", "CLAP")
            .pres(55).fam("Clap_HH_Modern 60, Clap_Trap_Main 40")
            .gainPct(46).straight()
            .pat("dembow", 1, "...9..9....9..9."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(20).straight()
            .pat("16ths", 1, "6363636363636363"),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).straight()
            .pat("timbal", 1, ".............666"),
        part("conga", "perc_low", "PERC")
            .pres(45).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(26).straight().fixedRhythm()
            .pat("tumba", 1, "..5...7...7.8.8.")
            .pat("answer", 2, "......7...7.8..."),
    };
    latinPacks(s, "beat", 10, 6, crashElectronic());
    return s;
}

// Kick, clap and hats are kept to one simple pattern each, and the interest is left to the bongo,
// timbale and tom on top. Several busy parts can sound at once, so a new stroke is best checked
// against all three.
StyleDef guaracha() {
    StyleDef s = makeStyle(Family::Latin, "guaracha", "Guaracha / Aleteo", {122, 138, 130}, {5, 50, 53},
                           "Colombian aleteo: a tribal-house kick on every beat, clap on two and four, off-beat "
                           "hats, and a storm of bongos, timbales and toms around them.");
    // The bongo strikes 3, 5, 8, 11, 13 and 15, avoiding the downbeat. The second bar of "run"
    // opens the same way and then thickens to 10 and 12 to 16, rising from 6 to 7 on the last two
    // steps. The tom begins with the dembow's 4 and 7 and then answers on 13 and 15.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 50, Kick_Techno_Modern 30, Kick_House_Hefty 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Main 50, Clap_Tropical 30, Clap_Heavy 20")
            .gainPct(50).straight()
            .pat("2-4", 1, "....9.......9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(22).straight()
            .pat("offbeat+tick", 1, "..83..83..83..83"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(60).fam("Open_Hat_Main 100")
            .gainPct(26).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
        part("bongo", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Wood 40")
            .gainPct(26).straight().fixedRhythm()
            .pat("aleteo", 2, "..6.6..6..6.6.7.")
            .pat("run", 1, "..6.6..6..6.6.7.", "..6.6..6.6.66677"),
        part("timbale", "perc_mid", "PERC")
            .pres(60).fam("Perc_Main 60, Perc_Low 40")
            .gainPct(24).straight()
            .pat("cascara", 1, "7.6.7.6.7.6.7.6."),
        part("tom", "tom", "TOM")
            .pres(50).fam("Tom_EDM 60, Tom_Acoustic 40")
            .gainPct(28).straight()
            .pat("tribal", 1, "...7..7.....7.6."),
    };
    // The only style here that sets the slot. It holds through the next call because latinPacks
    // assigns the ear candy list and its maximum but not this field.
    s.wp2.earCandySlot = 1;
    // These are the largest p4 and cap of the styles that use latinPacks; the others pass at most
    // 14 and 10.
    latinPacks(s, "beat", 20, 16, crashElectronic());
    return s;
}

// The snare works against the even kick: its strokes on 4, 8 and 12 each come one sixteenth before
// a beat, and the one on 14 comes just after beat four. "soca+" adds step 16 in its second bar,
// which leads into the next downbeat in the same way.
StyleDef soca() {
    StyleDef s = makeStyle(Family::Latin, "soca", "Soca", {140, 165, 155}, {5, 50, 53},
                           "Carnival soca: a driving kick on every beat, the snare on the syncopated soca figure, "
                           "the iron (brake drum) clanging every eighth, conga and shaker.");
    // The iron's "eighths" alternates 9 on the beats with 7 between them. "road" moves two of
    // those weaker strokes a step later, from 7 to 8 and from 15 to 16, so they fall right before
    // beats three and one, matching the snare's pushes.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 40, Kick_HH_Classic 30, Kick_Acoustic_Stomp 30")
            .gainPct(100).straight()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 80, Snare_Rimshot 20").fam3("Snare_Dance_Main 50, Snare_Acoustic 30, Snare_Rimshot 20")
            .gainPct(48).straight()
            .pat("soca", 3, "...9...9...9.9..")
            .pat("soca+", 1, "...9...9...9.9..", "...9...9...9.9.9"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(20).straight().fixedRhythm()
            .pat("16ths", 2, "6363636363636363")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("iron", "perc_mid", "PERC")
            .fam("Perc_Main 60, Perc_High 40")
            .gainPct(26).straight().fixedRhythm()
            .pat("eighths", 2, "9.7.9.7.9.7.9.7.")
            .pat("road", 1, "9.7.9..79.7.9..7"),
        part("conga", "perc_low", "PERC")
            .pres(55).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(26).straight()
            .pat("answer", 1, "......7...7...8."),
        part("shaker", "shaker", "SHAKER")
            .pres(45).fam("Shaker_Fast 100")
            .gainPct(16).straight()
            .pat("16ths", 1, "5353535353535353"),
    };
    s.wp2.partSpecial = {{"iron", "perc_mid", "Perc_Cowbell_Main", 55}};
    latinPacks(s, "beat", 14, 10, crashElectronic());
    return s;
}

// The kick and rim are meant to sound as one stroke, so their main patterns are the same string
// with a single 9 on step 9. Step 1 stays empty in every kick and rim pattern; a stroke there
// would undo the style.
StyleDef reggaeOneDrop() {
    StyleDef s = makeStyle(Family::Latin, "reggae_onedrop", "Reggae One Drop", {66, 90, 76}, {85, 55, 64},
                           "The one drop: nothing on one, kick and rim shot together on three, swung eighth hats "
                           "and an open hat lifting the off-beat skank.");
    // Of these parts only the kick is marked straight(); the rim, hats and percussion leave it off
    // so that they can take the swing. The hat's "lilt" plays 7, 5 and 3 on the first, third and
    // fourth sixteenth of each beat. The kick's pickup and the rim's ghost are both on step 15, so
    // they also coincide when the two variants meet.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Room 50, Kick_Acoustic_Muffled 30, Kick_Downtempo 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("one-drop", 5, "........9.......")
            .pat("one-drop+pickup", 1, "........9.....5."),
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100").fam3("Snare_Rimshot_Acoustic 50, Snare_Rimshot 50")
            .gainPct(40).fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+ghost", 1, "........9.....3."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 60, Closed_Hat_Main 40")
            .gainPct(20).fixedRhythm()
            .pat("lilt", 3, "7.537.537.537.53")
            .pat("flick", 1, "7.5.7.537.5.7.53"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Clean 100")
            .gainPct(18)
            .pat("skank", 1, "..6...6...6...6."),
        part("perc1", "perc_mid", "PERC")
            .pres(35).fam("Perc_Wood 60, Perc_Low 40")
            .gainPct(20)
            .pat("answer", 1, "..5...5......5.."),
    };
    latinPacks(s, "off", 12, 0, crashAcoustic());
    // Goes with the swung hats: this is the one style that picks the swing curve for its fills.
    s.fills.accentCurvePct = accentSwing16();
    return s;
}

// The off-beat carries the style, so the hat is louder there than on the beat: "skank" has 9s on
// 3, 7, 11 and 15 and nothing else, and "skank+8ths" adds only 5s on the beats.
StyleDef ska() {
    StyleDef s = makeStyle(Family::Latin, "ska", "Ska", {130, 170, 150}, {20, 52, 56},
                           "Ska's off-beat drive: kick on one and three, snare on two and four, and the hats "
                           "(or ride) hammering every off-beat like the guitar skank.");
    // Ride and hat play the same off-beats, and excl("ride") on the hat makes them alternatives,
    // as in bossa(). The name in excl() has to match the ride part's first argument. The snare's
    // ghosts on 8 and 16 each come one sixteenth before a kick, and the kick's "push" on 15 falls
    // together with the open hat's lift.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 50, Kick_Acoustic_Room 50")
            .gainPct(100).straight().fixedRhythm()
            .pat("one-three", 3, "9.......9.......")
            .pat("push", 1, "9.......9.....6."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_Acoustic 70, Snare_Dance_Main 30")
            .gainPct(50).fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+ghost", 1, "....9..3....9..3"),
        part("ride", "ride", "RIDE")
            .pres(35).fam("Ride_Main 100")
            .gainPct(18)
            .pat("skank", 1, "..8...8...8...8."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(22).fixedRhythm().excl("ride")
            .pat("skank", 3, "..9...9...9...9.")
            .pat("skank+8ths", 1, "5.9.5.9.5.9.5.9."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Main 100")
            .gainPct(20)
            .pat("lift", 1, "..............8."),
    };
    latinPacks(s, "off", 14, 8, crashAcoustic());
    return s;
}

}  // namespace

// The only way to reach these styles from outside, since the builders sit in an unnamed namespace:
// a new one stays unused until it is added to this list. Each call builds all fifteen afresh and
// returns them by value, so a caller may change its copy without touching anyone else's.
std::vector<StyleDef> latinStyles() {
    return {reggaeton(), dancehall(), baileFunk(), bossa(), cumbia(), salsa(), samba(), merengue(), bachata(),
            moombahton(), dembow(), guaracha(), soca(), reggaeOneDrop(), ska()};
}

}  // namespace km::rulebook
