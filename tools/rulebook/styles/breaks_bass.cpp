// Breaks & bass. Broken kicks instead of the four-on-the-floor:
// - drum & bass (170-176 BPM): the two-step, kick on one and the "and" of three, snare on two and
//   four, ghost snares and rides; liquid is the same with softer sounds, rides and shakers;
// - jungle: chopped amen-style breaks with busy snares and ghost notes at 160-175 BPM;
// - breakbeat: a funky broken kick with a snare on two and four at 125-140 BPM;
// - UK garage 2-step: a skipping kick that leaves out beats two and four, heavily swung hats and
//   rims, clap and snare on two and four;
// - dubstep and halftime: kick on one, snare on three (half-time), at 140 and 170 BPM;
// - electro: 808 electro-funk, syncopated kick, clap on two and four, cowbell;
// - jersey club: the bouncing kick run and stuttering claps;
// - footwork: triplet-feel kicks at 160 BPM with sparse claps and toms;
// - grime: sparse kicks, half-time snare and clap at 140 BPM.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Runs on a style that makeStyle has already built and sets two separate things: the wp5 mode with
// its role table, and the wp2 ear candy. The mode is compared as plain text, so a misspelt one
// raises no error: it is stored as given and the role table stays as it was.
void bassPacks(StyleDef& s, const std::string& mode) {
    s.wp5.mode = mode;
    // The milder table goes with "auto" and the stronger one with "beat": the closed hat's first
    // value is 45 in pumpGentle() and 72 in pumpClub(). For "off" neither test matches, so the
    // roles keep what StyleDef starts with, because makeStyle does not touch wp5.
    if (mode == "auto") s.wp5.roles = pumpGentle();
    if (mode == "beat" || mode == "kick") s.wp5.roles = pumpClub();
    // Replaces the whole list whatever the mode, so a style that wants other ear candy must set it
    // after this call. The names are keys into the table in ear(), which throws on an unknown one;
    // ear("glass", 6) becomes the Perc_Glass bank in the perc_mid role with a gain from 12 to 23.
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 5), ear("mid_sweet", 6)};
}

// Shows the order the other builders follow too: makeStyle lays down the family's habits, the
// parts are listed, then single fields are overridden. makeStyle has to come first because it
// returns a fresh StyleDef, already holding the family's fills, crash value and forbidden banks.
StyleDef dnb() {
    // The swing triple ends up in wp6: {10, 51, 54} gives a chance of 10 and a range of 51 to 54,
    // inside makeStyle's limits of 50 and 75. The description is stored as text and nothing here
    // derives it from the parts, so a changed figure or tempo needs its wording changed by hand.
    StyleDef s = makeStyle(Family::BreaksBass, "dnb", "Drum & Bass", {170, 176, 174}, {10, 51, 54},
                           "The two-step at 170-176 BPM: kick on one and the \"and\" of three, snare on two and "
                           "four with ghost notes between, eighth hats or a ride riding on top.");
    // A figure has one character per sixteenth, so steps 0, 4, 8 and 12 are the beats. In
    // "9.........7....." the kicks fall on step 0 and on step 10, the "and" of three. The snare
    // sits on steps 4 and 12, with low-numbered ghosts on 7 and 14. The hat names the ride in
    // excl(), so the two do not compete for the eighths. The shares in a bank list add up to 100;
    // raising one means lowering another.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_DnB 80, Kick_Techno_Light 20").fam3("Kick_DnB 75, Kick_Fractured 25")
            .gainPct(100).straight().fixedRhythm()
            .pat("two-step", 6, "9.........7.....")
            .pat("two-step+pickup", 3, "9.........7..5..")
            .pat("rolling", 2, "9.........7.....", "9.7.......7....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Heavy 30").fam3("Snare_DnB_Main 65, Snare_DnB_Light 25, Snare_Dance_Tight 10")
            .gainPct(56).straight()
            // One figure: a second one with more hits off the beat would win every loop. The
            // ghost-note pass adds ghosts of its own around the written ones.
            .pat("2-4+ghosts", 1, "....9..2....9.2."),
        part("ride", "ride", "RIDE")
            .pres(45).fam("Ride_Main 100")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "7.5.7.5.7.5.7.5.")
            .pat("bell", 1, "7...7.5.7...7.5."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(22).fixedRhythm().excl("ride")
            .pat("8ths", 3, "6.7.6.7.6.7.6.7.")
            .pat("16ths", 2, "4636463646364636"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 60, Open_Hat_Clean 40")
            .gainPct(24).straight()
            .pat("push", 2, "......7.......7.")
            .pat("offbeat", 1, "..7...7...7...7."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 60, Perc_High_Tamb 40")
            .gainPct(18).fixedRhythm()
            .pat("tamb", 2, "..5...5...5...5.")
            .pat("shuffle", 1, ".5.5...5.5...5.."),
    };
    // "auto" brings in the gentle role table.
    bassPacks(s, "auto");
    // Overwrites the p4 of 20 that makeStyle took from the family and sets the cap, which
    // makeStyle leaves alone. The gain is not passed, so it comes from the default in the
    // declaration.
    crashRule(s, 28, 24, crashElectronic());
    // The curve repeats 108, 80, 94, 84 on the four beats, so the beat itself is the strongest
    // step and the "and" comes second.
    s.fills.accentCurvePct = accentDownbeat16();
    // This acts together with the parts: the snare is left without fixedRhythm(), so the
    // ghost-note pass can add to it, while the kick, ride and hat are held fixed.
    s.fills.ghostDensityPct = 10;
    return s;
}

// Kick and snare interlock. The "funky" kick falls on steps 0, 6 and 10, the snare on 4 and 12
// with ghosts on 7, 9 and 15, and the other kick figures also keep off those five steps. Check a
// new kick figure against the snare before adding it.
StyleDef breakbeat() {
    StyleDef s = makeStyle(Family::BreaksBass, "breakbeat", "Breakbeat", {125, 140, 132}, {25, 52, 58},
                           "A funky broken kick around a snare on two and four with ghost notes, eighth or "
                           "sixteenth hats and an open hat that pushes the bar; big-beat energy at 125-140 BPM.");
    // A figure with two strings spans two bars: "broken" plays the funky bar first and then
    // answers with kicks on steps 0, 6, 8 and 13. The hat has no excl("ride") here, unlike in drum
    // & bass, so the two may sound together.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_DnB 40, Kick_Acoustic_Stomp 30, Kick_HH_Classic 30")
            .fam3("Kick_Fractured 35, Kick_Acoustic_Stomp 25, Kick_HH_Classic 20, Kick_DnB 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("funky", 5, "9.....7...9.....")
            .pat("skip", 3, "9.7.......9..6..")
            .pat("broken", 2, "9.....7...9.....", "9.....7.7....6.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Heavy 40").fam3("Snare_Dance_Main 35, Snare_Acoustic 35, Snare_Heavy 30")
            .gainPct(56)
            // One figure, as in drum & bass; the ghost-note pass adds more.
            .pat("2-4+ghosts", 1, "....9..2.2..9..3"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(22).fixedRhythm()
            .pat("8ths", 3, "7.5.7.5.7.5.7.5.")
            .pat("16ths", 2, "6363636363636363"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(60).fam("Open_Hat_Main 100")
            .gainPct(24)
            .pat("push", 2, "..............7.")
            .pat("offbeat2", 1, "......7.......7."),
        part("ride", "ride", "RIDE")
            .pres(30).fam("Ride_Main 100")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "7.5.7.5.7.5.7.5.")
            .pat("bell", 1, "7...7.5.7...7.5."),
        part("perc1", "perc_mid", "PERC")
            .pres(40).fam("Perc_Main 60, Perc_High 40")
            .gainPct(20)
            .pat("cowbell", 1, "..6.....6.6...6."),
    };
    bassPacks(s, "beat");
    // The first two strings repeat the id and role of the last part above and must follow it if
    // that part is renamed or given another role. The bank is the cowbell, matching the part's one
    // figure, which is also called "cowbell".
    s.wp2.partSpecial = {{"perc1", "perc_mid", "Perc_Cowbell_Main", 25}};
    crashRule(s, 22, 16, crashElectronic());
    // Slightly denser than the 10 of drum & bass. The snare, open hat and percussion are the parts
    // without fixedRhythm() here.
    s.fills.ghostDensityPct = 12;
    return s;
}

// Sets more by hand than the other builders, because its swing, crash and accents all depart from
// what the family and the helpers give.
StyleDef ukg2step() {
    // The swing chance is 100, against 10 to 25 in the other styles of this file, and the range of
    // 55 to 64 is the widest and highest here. makeStyle passes both on unchanged.
    StyleDef s = makeStyle(Family::BreaksBass, "ukg_2step", "UK Garage 2-Step", {128, 140, 134}, {100, 55, 64},
                           "The skipping 2-step: a kick that leaves out beats two and four and lands on the "
                           "\"and\" of three, clap and snare on two and four, heavily swung sixteenth hats and rims.");
    // The kick is the one part marked straight(); the clap, snare, rim, hats and shaker are not,
    // which leaves them open to the swing. The kick figures keep off steps 4 and 12, where the
    // clap and snare play; "shuffle" adds a kick on step 13 in its second bar, just after beat
    // four. The rim fills the gaps with hits on 3, 6, 9 and 14.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 50, Kick_House_Classic 30, Kick_House_Hefty 20")
            .fam3("Kick_Garage_Main 55, Kick_Garage_Future 25, Kick_House_Modern 20")
            .gainPct(100).straight()
            .pat("2-step", 6, "9.........7.....")
            .pat("skip", 3, "9......5..7.....")
            .pat("shuffle", 2, "9.........7.....", "9.........7..5.."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Main 45, Clap_Classic 35, Clap_Reflected 20")
            // Fixed, so that the ghost-note pass gives its ghosts to the rim.
            .gainPct(52).fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("2-4+flam", 1, "....9......59..."),
        part("snare", "snare", "SNARE")
            .pres(50).fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_Garage 60, Snare_Dance_Main 40")
            .gainPct(46).fixedRhythm()
            .pat("2-4", 2, "....8.......8...")
            .pat("2-4+flick", 1, "....8.......8.3."),
        part("rim", "rim", "SNARE")
            .pres(70).fam("Snare_Rimshot 100").fam3("Snare_Rimshot 70, Snare_Rimshot_808 30")
            .gainPct(30)
            .pat("shuffle", 3, "...5..5..5....5.")
            .pat("answer", 1, "......5.......5.", "...5..5.......5."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 50, Closed_Hat_Clean 30, Closed_Hat_Grain 20")
            .gainPct(26).fixedRhythm()
            .pat("swung16", 4, "4274427442744274")
            .pat("skippy", 2, "..7..47...7..47."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(60).fam("Open_Hat_Main 70, Open_Hat_Clean 30")
            .gainPct(26)
            .pat("offbeat", 2, "..7...7...7...7.")
            .pat("lift", 1, "..............7."),
        part("shaker", "shaker", "SHAKER")
            .pres(45).fam("Shaker_Fast 60, Shaker_Shell_Soft 40")
            .gainPct(16)
            .pat("16ths", 2, "5253525352535253")
            .pat("8ths", 1, "6.3.6.3.6.3.6.3."),
    };
    bassPacks(s, "beat");
    s.wp5.roles = pumpClub();
    s.wp5.frHatsPct = 12;
    s.kitCharacter = {0, 0};
    // The banks for this share were set by makeStyle, which puts Snare_Rimshot at 100, so only the
    // percentage is needed here.
    s.wp2.rimshotPercPct = 15;
    // Assigns the whole wp3 struct, which discards the p4 of 20 that makeStyle set. The values go
    // by position, so a change in the order of the struct's fields would silently give them other
    // meanings.
    s.wp3 = {30, 18, 30, true, crashElectronic(), 30, false};
    // The cap lives outside wp3, and crashRule is not called for this style, so it needs its own
    // line.
    s.crashCap = 30;
    // Repeats 104, 70, 96, 86: the last sixteenth of a beat is well above the second one, which
    // brings out the late step that swing delays.
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 10;
    // Replaces all eleven family weights. Only their number is checked, not their sum: these add
    // up to 112 and the family's own to 108.
    s.fills.weights = fillWeights("18 8 10 12 10 16 12 6 6 6 8");
    return s;
}

// The half-time feel comes from where the snare is put, not from the tempo: its main hit is on
// step 8, beat three, once a bar instead of on steps 4 and 12.
StyleDef dubstep() {
    StyleDef s = makeStyle(Family::BreaksBass, "dubstep", "Dubstep", {135, 150, 140}, {15, 52, 56},
                           "Half-time at 140 BPM: kick on one, snare on three, sparse syncopated kicks and "
                           "eighth or triplet-feel hats leaving space for the wobble bass.");
    // The kick stays off step 8 in all three figures, so the snare has beat three to itself. The
    // "triplet-feel" hat is not a true triplet: hits on steps 0, 3, 6, 9, 12 and 14 leave gaps of
    // 3, 3, 3, 3, 2 and 2, which add up to 16 and let the figure repeat cleanly on each bar.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_DnB 50, Kick_Techno_Hard 30, Kick_Trap 20").fam3("Kick_Dubstep 70, Kick_Future_Bass 15, Kick_DnB 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("one", 4, "9...............")
            .pat("syncopated", 3, "9.........7.....")
            .pat("broken", 2, "9...............", "9.........7..5.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Heavy 60, Snare_Main 40").fam3("Snare_BassHeavy 60, Snare_DnB_Main 20, Snare_Dance_Tight 20")
            .gainPct(60).straight().fixedRhythm()
            .pat("half-time", 5, "........9.......")
            .pat("half-time+drag", 2, "........9.....4."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 3, "5.7.5.7.5.7.5.7.")
            .pat("triplet-feel", 2, "7..7..7..7..7.7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(45).fam("Open_Hat_Dark 60, Open_Hat_Main 40")
            .gainPct(22).straight()
            .pat("push", 2, "......7.......7.")
            .pat("lift", 1, "..............7."),
        part("perc1", "perc_mid", "PERC")
            .pres(35).fam("Perc_Main 60, Perc_Low 40")
            .gainPct(22).straight().fixedRhythm()
            .pat("clank", 2, "...........6....")
            .pat("clank-b", 1, "......6.....6..."),
    };
    bassPacks(s, "auto");
    // One entry with a value of 8, not a list of shares that adds up to 100 like the banks of the
    // parts above. makeStyle sets no snare layers, so this is the only place the style gets them.
    s.wp2.snareLayers = weights("Snare_Blooming 8");
    crashRule(s, 28, 24, crashElectronic());
    // Against the family's weights the fourth value rises from 10 to 16 and the sixth from 20 to
    // 24, while the first drops from 20 to 16. The position in the string is what ties a number to
    // its fill, so keep the order.
    s.fills.weights = fillWeights("16 8 10 16 14 24 4 4 4 2 8");
    return s;
}

// Keeps the family's fill weights and sets no ghost density or accent curve, so after makeStyle
// only the parts, the packs, the cowbell and the crash rule shape it.
StyleDef electro() {
    StyleDef s = makeStyle(Family::BreaksBass, "electro", "Electro", {120, 135, 128}, {20, 52, 56},
                           "808 electro-funk: a syncopated drum-machine kick, clap on two and four, busy sixteenth "
                           "hats and a cowbell answering the robot bass.");
    // The "planet" kick plays steps 0, 6 and 10 around the clap on 4 and 12. The hat has five
    // figures, and "16ths-push" changes only at the end of its second bar, where the last beat
    // turns from 3737 into 7777 and leads back to the start. The "cowbell" figure steps in threes,
    // 2, 5, 8 and 11, and then breaks the run with 13.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Classic 50, Kick_Trap 30, Kick_Techno_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("planet", 5, "9.....9...9.....")
            .pat("robot", 3, "9.....9.9.....7.")
            .pat("break", 1, "9.....9...9.....", "9.....9...9..7.7"),
        part("clap", "clap", "CLAP")
            .fam("Clap_Retro 50, Clap_Classic 30, Clap_HH_Classic 20")
            .gainPct(54).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("2-4+pickup", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(40).fam("Snare_Main 100").fam3("Snare_Retro 50, Snare_HH_Retro 50")
            .gainPct(44).straight()
            .pat("2-4", 1, "....8.......8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(22).fixedRhythm()
            .pat("16ths", 3, "3737373737373737")
            .pat("offbeat16", 1, ".737.737.737.737")
            .pat("8ths+skip", 2, "7.7.7.737.7.7.77")
            .pat("16ths-push", 2, "3737373737373737", "3737373737377777")
            .pat("8ths", 1, "7.7.7.7.7.7.7.7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(50).fam("Open_Hat_Main 100")
            .gainPct(24).straight()
            .pat("push", 2, "......7.......7.")
            .pat("offbeat", 1, "..7...7...7...7."),
        part("perc1", "perc_mid", "PERC")
            .pres(60).fam("Perc_Main 70, Perc_High 30")
            .gainPct(22).straight()
            .pat("cowbell", 2, "..6..6..6..6.6..")
            .pat("answer", 1, "..........6..6.."),
    };
    bassPacks(s, "beat");
    // Same pairing of id and role as in breakbeat(), with 45 in place of 25, as the cowbell is a
    // feature of this style.
    s.wp2.partSpecial = {{"perc1", "perc_mid", "Perc_Cowbell_Main", 45}};
    // A p4 of 18 and a cap of 12 are both lower than the values given to drum & bass, 28 and 24.
    crashRule(s, 18, 12, crashElectronic());
    return s;
}

// The style belongs to this family for its defaults but is also listed under a second group.
StyleDef jerseyClub() {
    StyleDef s = makeStyle(Family::BreaksBass, "jersey_club", "Jersey Club", {130, 145, 140}, {10, 51, 55},
                           "The bouncing kick run of Jersey club, five kicks that tumble into the bar, stuttering "
                           "claps around two and four and the squeak sample on the off-beats.");
    // The text has to match the name of the hip-hop family in the habits table in common.cpp. It
    // is typed out here, so renaming that family means changing this line as well. The main group,
    // s.family, still comes from makeStyle.
    s.alsoGroups = {"Hip-hop & Trap"};
    s.clapGhostPct = 16;
    // The "bounce" kick has its five hits on steps 0, 3, 6, 8 and 12: two gaps of three
    // sixteenths, one of two, then two of four. "run" starts the same way but goes on in twos from
    // step 8, on 10, 12 and 14. All six parts are straight(), so the bounce comes from the placing
    // of the hits.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 50, Kick_Trap 30, Kick_HH_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("bounce", 5, "9..8..8.9...9...")
            .pat("run", 3, "9..8..8.9.8.8.8.")
            .pat("call", 2, "9..8..8.9...9...", "9...9...9..8..8."),
        part("clap", "clap", "CLAP")
            .fam("Clap_HH_Modern 50, Clap_Trap_Main 50")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("stutter", 2, "....9..9....9.9."),
        part("snare", "snare", "SNARE")
            .pres(30).fam("Snare_Main 60, Snare_Short_Trap 40").fam3("Snare_Trap_Main 60, Snare_HH 40")
            .gainPct(42).straight()
            .pat("4-only", 1, "............8..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat", 2, "..7...7...7...7.")
            .pat("8ths", 1, "5.7.5.7.5.7.5.7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(40).fam("Open_Hat_Main 100")
            .gainPct(22).straight()
            .pat("lift", 1, "..............7."),
        part("perc1", "perc_high", "PERC")
            .pres(60).fam("Perc_High 70, Perc_Main 30")
            .gainPct(22).straight().fixedRhythm()
            .pat("squeak", 2, "..6...6.6...6...")
            .pat("squeak-run", 1, "..6...6.6.6.6..."),
    };
    bassPacks(s, "beat");
    // Sets p4 alone in place of the family's 20. Without crashRule the crash cap, banks and gain
    // keep the values StyleDef starts with.
    s.wp3.p4 = 14;
    // Moves weight away from the first fill, 20 down to 8, and towards the fourth, ninth and
    // eleventh: 10 to 22, 4 to 12 and 8 to 14.
    s.fills.weights = fillWeights("8 6 4 22 10 24 4 6 12 2 14");
    return s;
}

// The feel of threes is written into the figures on a plain sixteen-step bar, and all the parts
// are straight(), so it does not depend on swing.
StyleDef footwork() {
    StyleDef s = makeStyle(Family::BreaksBass, "footwork", "Footwork", {150, 170, 160}, {20, 52, 58},
                           "Chicago footwork at 160 BPM: triplet-feel kicks tumbling across the bar, a sparse "
                           "clap on three, rolling toms and hats that stutter in threes.");
    s.clapGhostPct = 21;
    // The "triplets" kick lands on steps 0, 3, 6, 10 and 13, gaps of 3, 3, 4, 3 and 3; the one
    // longer gap makes the sum 16. The "threes" hat runs 0, 3, 6, 9, 12, 15 and starts again one
    // step later, so the bar line shows as a quick double hit. The "roll" and "triplet-roll" toms
    // start after the clap on step 8 and fade towards the end of the bar.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 40, Kick_Trap 40, Kick_HH_Classic 20")
            .gainPct(100).straight()
            .pat("triplets", 5, "9..7..9...9..7..")
            .pat("tumble", 3, "9..7..7.9..7..7.")
            .pat("answer", 2, "9..7..9...9..7..", "9..7..7...9.7..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_HH_Modern 60, Clap_Trap_Main 40")
            .gainPct(50).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+flick", 2, "........9.....6."),
        part("snare", "snare", "SNARE")
            .pres(35).fam("Snare_Short_Trap 60, Snare_Main 40")
            .gainPct(40).straight()
            .pat("roll-in", 1, "............6.66"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(20).straight().fixedRhythm()
            .pat("threes", 3, "7..7..7..7..7..7")
            .pat("stutter", 1, "7.7..7.7..7.7..7"),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).straight()
            .pat("chops", 1, "...6.....6....6."),
        part("tom", "tom", "TOM")
            .pres(40).fam("Tom_EDM 70, Tom_Retro 30")
            .gainPct(28).straight().fixedRhythm()
            .pat("roll", 2, "..........7.6.5.")
            .pat("triplet-roll", 1, ".........7..6..5"),
    };
    // With "off" no role table is assigned; the three ear candy entries are still added.
    bassPacks(s, "off");
    // The lowest crash values in this file, shared with grime.
    crashRule(s, 12, 6, crashElectronic());
    s.fills.weights = fillWeights("10 14 4 22 10 22 4 6 8 4 12");
    return s;
}

// The break is carried by two parts that change together, so the kick and snare figures named
// "amen" should be edited as a pair.
StyleDef jungle() {
    StyleDef s = makeStyle(Family::BreaksBass, "jungle", "Jungle", {155, 180, 165}, {15, 52, 56},
                           "Chopped amen-style breaks at 160-175 BPM: kicks on one and the late third beat, busy "
                           "snares with ghosts, a ride over the top and a second bar that answers the first.");
    // In the first "amen" bar the kick plays 0, 2, 10 and 11 and the snare 4, 7, 9, 12 and 15. In
    // the second the kick drops step 11, and the snare's last main hit moves from step 12 to 14,
    // so beat four is left open and the answer arrives late. The two strings of a figure are
    // played in that order, and swapping them would put the answer first.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Stomp 50, Kick_DnB 30, Kick_Acoustic_Room 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("amen", 5, "9.9.......99....", "9.9.......9.....")
            .pat("two-step", 2, "9.........9....."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Heavy 40").fam3("Snare_Acoustic 45, Snare_DnB_Main 35, Snare_Heavy 20")
            .gainPct(56)
            .pat("amen", 5, "....9..5.5..9..5", "....9..5.5....9.")
            .pat("2-4+ghosts", 2, "....9..3.3..9.3."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "7.7.7.7.7.7.7.7.")
            .pat("16ths", 1, "6363636363636363"),
        part("ride", "ride", "RIDE")
            .pres(55).fam("Ride_Main 100")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "7.5.7.5.7.5.7.5.")
            .pat("quarters", 1, "7...7...7...7..."),
        part("perc1", "perc_high", "PERC")
            .pres(35).fam("Perc_High_Tamb 60, Perc_High 40")
            .gainPct(18)
            .pat("tamb", 1, "..5...5...5...5."),
    };
    bassPacks(s, "off");
    crashRule(s, 24, 20, crashElectronic());
    // The highest ghost density in this file; the snare can take the extra ghosts because it has
    // no fixedRhythm().
    s.fills.ghostDensityPct = 14;
    return s;
}

// Shares its tempo and two-step kick with dnb() but copies nothing from it, so a change made there
// has to be repeated here if both should have it.
StyleDef dnbLiquid() {
    StyleDef s = makeStyle(Family::BreaksBass, "dnb_liquid", "Liquid Drum & Bass", {170, 176, 174}, {15, 52, 56},
                           "The two-step of drum & bass played softly: kick on one and the \"and\" of three, a "
                           "round snare on two and four, a ride or hats on top and a shaker or tambourine flowing "
                           "under the chords.");
    // Softness is written into the numbers: the snare hits are 8 where drum & bass has 9, and its
    // gain is 52 instead of 56. The "roll" kick adds a quiet 4 on step 13 of the second bar only.
    // In the ride's "swing" figure a 5 falls on the last sixteenth before a beat, on steps 3, 7,
    // 11 and 15.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_DnB 70, Kick_Acoustic_Room 30")
            .gainPct(100).straight()
            .pat("two-step", 5, "9.........7.....")
            .pat("roll", 2, "9.........7.....", "9.........7..4.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Rimshot 30").fam3("Snare_DnB_Light 60, Snare_Acoustic 25, Snare_DnB_Main 15")
            .gainPct(52)
            // A plain backbeat; its ghosts come from the ghost-note pass, which a second figure
            // with ghosts of its own would starve (it would win every loop).
            .pat("2-4", 1, "....8.......8..."),
        // One top line, the ride or the hats (the hats give way to the ride), and at most one
        // texture under it, a shaker or a tambourine.
        part("ride", "ride", "RIDE")
            .pres(50).fam("Ride_Smooth 60, Ride_Main 40")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "7.5.7.5.7.5.7.5.")
            .pat("swing", 1, "7..57..57..57..5"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 60, Closed_Hat_Main 40")
            .gainPct(18).fixedRhythm().excl("ride")
            .pat("8ths", 2, "5.6.5.6.5.6.5.6.")
            .pat("16ths", 1, "4242424242424242"),
        part("shaker", "shaker", "SHAKER")
            .pres(40).fam("Shaker_Shell_Soft 60, Shaker_Fast 40")
            .gainPct(16)
            .pat("16ths", 1, "5253525352535253"),
        part("perc1", "perc_high", "PERC")
            .pres(30).fam("Perc_High 50, Perc_High_Tamb 50")
            .gainPct(18).excl("shaker")
            .pat("tamb", 1, "..5...5...5...5."),
    };
    bassPacks(s, "auto");
    crashRule(s, 22, 16, crashElectronic());
    // Matters more here than in dnb(), since the written snare figure has no ghosts and relies on
    // this pass for them.
    s.fills.ghostDensityPct = 12;
    return s;
}

// Takes the fast tempo range, 160 to 180, and makes it feel half as fast by giving the bar one
// backbeat on step 8.
StyleDef halftime() {
    StyleDef s = makeStyle(Family::BreaksBass, "halftime", "Halftime", {160, 180, 170}, {10, 51, 55},
                           "Drum & bass tempo in half-time: kick on one with a late push, snare on three, sparse "
                           "hats and heavy space for the bass.");
    s.clapGhostPct = 5;
    // Snare and clap share step 8, so when the clap is present it thickens the same hit; their
    // extra notes differ, step 13 for the snare and 14 for the clap. The kick is on 0 and 6, and
    // "half+push" adds step 13, the same step as the snare's ghost.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_DnB 60, Kick_Techno_Hard 40").fam3("Kick_Dubstep 40, Kick_DnB 35, Kick_Fractured 25")
            .gainPct(100).straight().fixedRhythm()
            .pat("half", 4, "9.....7.........")
            .pat("half+push", 2, "9.....7......7.."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Heavy 60, Snare_Main 40").fam3("Snare_DnB_Main 50, Snare_BassHeavy 50")
            .gainPct(58).straight().fixedRhythm()
            .pat("three", 4, "........9.......")
            .pat("three+ghost", 2, "........9....3.."),
        part("clap", "clap", "CLAP")
            .pres(40).fam("Clap_Heavy 60, Clap_Dub_Bass 40")
            .gainPct(46).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+pickup", 1, "........9.....5."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "6.5.6.5.6.5.6.5.")
            .pat("sparse", 1, "..6...6.....6.6."),
        part("perc1", "perc_mid", "PERC")
            .pres(35).fam("Perc_Main 70, Perc_Low 30")
            .gainPct(20).straight()
            .pat("hit", 1, "...........6...."),
    };
    bassPacks(s, "auto");
    crashRule(s, 24, 20, crashElectronic());
    // Lowers the first and fifth weights, 20 to 14 and 16 to 6, and raises the fourth and sixth,
    // 10 to 16 and 20 to 24.
    s.fills.weights = fillWeights("14 8 8 16 6 24 4 4 6 4 8");
    return s;
}

// Puts the backbeat on step 8 like dubstep() and halftime(), but here some kick figures land on it
// too.
StyleDef grime() {
    StyleDef s = makeStyle(Family::BreaksBass, "grime", "Grime", {135, 145, 140}, {10, 51, 55},
                           "Grime at 140 BPM: sparse, jagged kicks, the snare and clap on beat three, clipped "
                           "eighth hats and square-wave space for the MC.");
    s.clapGhostPct = 8;
    // "eski" has kicks on steps 0, 8 and 10, so its second kick sounds with the snare and clap.
    // "jagged" uses 0, 3 and 10 and leaves that beat to them. "answer" plays an eski bar and then
    // a jagged one with a pickup on step 14. All the parts are straight().
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_HH_Modern 40, Kick_Trap 30, Kick_Techno_Hard 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("eski", 4, "9.......7.7.....")
            .pat("jagged", 3, "9..7......7.....")
            .pat("answer", 2, "9.......7.7.....", "9..7.....7....5."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Heavy 40").fam3("Snare_Dance_Tight 50, Snare_HH 30, Snare_Heavy 20")
            .gainPct(56).straight().fixedRhythm()
            .pat("three", 3, "........9.......")
            .pat("three+flick", 1, "........9....4.."),
        part("clap", "clap", "CLAP")
            .pres(60).fam("Clap_HH_Modern 50, Clap_Heavy 50")
            .gainPct(48).straight().fixedRhythm()
            .pat("three", 2, "........9.......")
            .pat("three+pickup", 1, "........9.....6."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(20).straight().fixedRhythm()
            .pat("8ths", 2, "7.5.7.5.7.5.7.5.")
            .pat("clipped", 1, "7...7.5.7...7.5."),
        part("perc1", "perc_high", "PERC")
            .pres(35).fam("Perc_High 60, Perc_Main 40")
            .gainPct(18).straight()
            .pat("zap", 1, "......6.....6..."),
    };
    bassPacks(s, "beat");
    crashRule(s, 12, 6, crashElectronic());
    // Favours the fourth and sixth fills, 22 and 24, and halves the first from 20 to 10.
    s.fills.weights = fillWeights("10 8 6 22 12 24 4 6 6 2 10");
    return s;
}

}  // namespace

// The only function here visible outside the file; a new builder has no effect until it is listed
// below. The styles are built anew on each call, and an unknown ear candy name or a wrong number
// of fill weights throws from here, so the caller then gets no list at all.
std::vector<StyleDef> breaksBassStyles() {
    return {dnb(), breakbeat(), ukg2step(), dubstep(), electro(), jerseyClub(), footwork(), jungle(), dnbLiquid(),
            halftime(), grime()};
}

}  // namespace km::rulebook
