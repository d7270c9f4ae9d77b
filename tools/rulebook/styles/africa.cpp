// Africa.
// - afrobeats: a tresillo-leaning kick, rim clicks between the beats, open and fast shakers and
//   conga, a bell, a gentle swing;
// - amapiano: a soft kick, lazy claps, heavily shuffled sixteenth shakers and the log drum leading
//   the percussion with its syncopated bass figures;
// - afro 6/8: the twelve-eighth bell pattern (x.x.xx.x.x.x) over dotted-quarter kicks, shakers on
//   every eighth, conga and djembe answering, on a 24-step bar of six steps a beat;
// - gqom: broken, dark kicks with no four-on-the-floor, tribal toms and claps;
// - kuduro: a hard kick on every beat with syncopated snares and claps;
// - highlife: the highlife bell line, kick and snare in a lilting two, conga and shaker.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Called by each style in this file once its parts are set. It assigns wp5.mode, the ear candy and
// its maximum instead of merging them, so values a style wants to differ must be set after the
// call. p4, cap and banks go to crashRule unchanged.
void afroPacks(StyleDef& s, const std::string& mode, double p4, double cap, const Weights& banks) {
    s.wp5.mode = mode;
    // "auto" takes the gentle roles, "beat" and "kick" share the club roles. Any other string,
    // such as the "off" of afro68 and highlife, matches neither test and leaves the roles as
    // makeStyle made them, so a misspelt mode would pass without an error.
    if (mode == "auto") s.wp5.roles = pumpGentle();
    if (mode == "beat" || mode == "kick") s.wp5.roles = pumpClub();
    s.wp2.earCandy = {ear("cowbell_main", 8), ear("high_bell", 10), ear("clave", 6), ear("mid_sweet", 6)};
    s.wp2.earCandyMax = 2;
    s.wp2.lowPercAfricanPct = 30;
    crashRule(s, p4, cap, banks);
}

// The tempo is given as minimum, maximum, default: 98 to 112 with 104 as the default. Swapping the
// last two would make styleSection throw, since it wants the default inside the range.
StyleDef afrobeats() {
    StyleDef s = makeStyle(Family::Africa, "afrobeats", "Afrobeats", {98, 112, 104}, {30, 52, 58},
                           "Afropop's sway: a tresillo-leaning kick, rim clicks tucked between the beats, a clap on "
                           "two and four, open and fast shakers, conga and a bell answering each other.");
    // Each string is one bar with one character per step, a digit for a hit and a dot for a rest.
    // "9.....7...9....." therefore hits steps 1, 7 and 11. Two strings after a name make a two-bar
    // pattern, the longest checkPattern accepts. The rim's "click" plays 4, 7, 13 and 15, and the
    // clap holds 5 and 13, which are beats two and four. The fast shaker names "shaker_open" in
    // excl, so that text has to follow the other part's id if it is renamed.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Afro 50, Kick_HH_Modern 30, Kick_Acoustic_Room 20")
            .fam3("Kick_House_Afro 40, Kick_World_African 20, Kick_HH_Modern 25, Kick_Acoustic_Room 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("afro", 5, "9.....7...9.....")
            .pat("bounce", 3, "9..6..7...9.....")
            .pat("answer", 2, "9.....7...9.....", "9..6......9..6.."),
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100").fam3("Snare_Rimshot 60, Snare_Rimshot_Acoustic 40")
            .gainPct(32)
            .pat("click", 3, "...6..7.....6.7.")
            .pat("click+", 1, "...6..7.....6.7.", "...6..7...6...7."),
        part("clap", "clap", "CLAP")
            .pres(70).fam("Clap_Natural 50, Clap_Tropical 50")
            .gainPct(46)
            .pat("2-4", 1, "....9.......9..."),
        part("shaker_open", "shaker", "SHAKER")
            .pres(40).fam("Shaker_Open 50, Shaker_Sandy_Soft_Open 50")
            .gainPct(18)
            .pat("offbeat", 1, "..6...6...6...6."),
        part("shaker", "shaker", "SHAKER")
            .fam("Shaker_Fast 50, Shaker_Sandy_Attack_Fast 50")
            .gainPct(18).excl("shaker_open")
            .pat("16ths", 2, "5354535453545354"),
        part("conga", "perc_low", "PERC")
            .pres(70).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(30).fixedRhythm()
            .pat("tumba", 2, "......7...7.8...")
            .pat("answer", 1, "......7...7.8...", "..5...7...7.8.5."),
        part("bell", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Wood 30")
            .gainPct(20).fixedRhythm()
            .pat("bell", 2, "7..7..7...7..7..")
            .pat("bell-b", 1, "7.7..7.7..7..7.."),
    };
    afroPacks(s, "beat", 10, 6, crashAcoustic());
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    // addFills wants exactly one value per step, so this curve fits only as long as the style
    // stays on 16 steps.
    s.fills.accentCurvePct = accentClave16();
    return s;
}

// The swing triple is the activation followed by the low and high ratio, here 55 with 54 to 62.
StyleDef amapiano() {
    StyleDef s = makeStyle(Family::Africa, "amapiano", "Amapiano", {105, 120, 113}, {55, 54, 62},
                           "Amapiano: a soft kick, lazy claps and heavily shuffled sixteenth shakers under the log "
                           "drum, whose syncopated bass figures lead the percussion.");
    // The log drum's main figure hits 3, 6, 11 and 14, missing every step of the "four" kick (1,
    // 5, 9, 13), so the two interlock instead of doubling. "log-walk" is the exception that starts
    // on step 1. In the clap's "lazy" pattern the second backbeat moves from step 13 to 14, with a
    // softer touch at 12. "push" differs from "shuffle" only in its last two steps, 76 in place of
    // 54. Kick and log are marked straight(), while the shakers are not.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Deep 50, Kick_House_Afro 30, Kick_Downtempo 20")
            .gainPct(95).straight()
            .pat("four", 3, "8...8...8...8...")
            .pat("one-three", 2, "9.......8.......")
            .pat("drop", 1, "8...8...8...8...", "8.......8......."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Natural 50, Clap_Tropical 30, Clap_LoFi 20")
            .gainPct(44).fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("lazy", 2, "....9......6.9.."),
        part("shaker_open", "shaker", "SHAKER")
            .pres(45).fam("Shaker_Open 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(18)
            .pat("offbeat", 1, "..6...6...6...6."),
        part("shaker", "shaker", "SHAKER")
            .fam("Shaker_Shell_Soft 40, Shaker_Fast 30, Shaker_Sandy_Attack_Fast 30")
            .gainPct(20).excl("shaker_open")
            .pat("shuffle", 3, "6354635463546354")
            .pat("push", 1, "6354635463546376"),
        part("log", "perc_low", "PERC")
            .fam("Perc_Low 80, Perc_Wood 20").fam3("Perc_Low_Organic 60, Perc_Low_Main 40")
            .gainPct(40).straight().fixedRhythm()
            .pat("log", 4, "..9..7....8..7..")
            .pat("log-walk", 2, "9..7..8...7..8..")
            .pat("log-call", 2, "..9..7....8..7..", "..9..7..8.8.7.7."),
        part("perc1", "perc_high", "PERC")
            .pres(50).fam("Perc_High 60, Perc_High_Tamb 40")
            .gainPct(18)
            .pat("tick", 2, "...5...5...5..5.")
            .pat("cabasa", 1, ".5.5.5.5.5.5.5.5"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(50).fam("Closed_Hat_Clean 60, Closed_Hat_Tamb 40")
            .gainPct(16)
            .pat("offbeat", 1, "..6...6...6...6."),
    };
    // The one style here that uses "auto", and so the only one to get pumpGentle from afroPacks.
    afroPacks(s, "auto", 12, 8, crashAcoustic());
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    // The 45 for open equals pres(45) on the shaker_open part, and fast takes the remaining 55.
    // Changing one of them alone makes the two disagree.
    s.wp2.shakerMode = weights("fast 55, open 45");
    s.fills.accentCurvePct = accentSwing16();
    return s;
}

// Activation 0 with a ratio of 50 to 50 asks for no swing at all, in keeping with the triple feel
// being written out on the grid.
StyleDef afro68() {
    StyleDef s = makeStyle(Family::Africa, "afro_6_8", "Afro 6/8", {115, 150, 132}, {0, 50, 50},
                           "Twelve-eighth time on a 24-step bar: the bell's x.x.xx.x.x.x timeline over kicks on the "
                           "dotted-quarter beats, shakers on every eighth, conga and djembe answering.");
    // The grid must be set to match the 24-character strings below, because checkPattern compares
    // the width of a bar with it. Six steps a beat give four beats of three eighths, each eighth
    // being two steps long.
    s.stepsPerBar = 24;
    s.beatSteps = 6;
    // Eighth n sits on step 2n - 1, so hits fall on odd steps. The bell's x.x.xx.x.x.x has strokes
    // on eighths 1, 3, 5, 6, 8, 10 and 12, which become steps 1, 5, 9, 11, 15, 19 and 23. The
    // beats begin on 1, 7, 13 and 19: the kick takes all four or just 1 and 13, and the clap takes
    // 7 and 19. The conga's "tumba" fills the ends of beats two and four, on 9, 11, 21 and 23.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Room 50, Kick_House_Afro 50")
            .fam3("Kick_World_African 40, Kick_Acoustic_Room 30, Kick_House_Afro 30")
            .gainPct(95).straight()
            .pat("dotted-quarters", 3, "9.....7.....9.....7.....")
            .pat("one-three", 2, "9...........9..........."),
        part("bell", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Wood 40")
            .gainPct(28).straight().fixedRhythm()
            .pat("standard-bell", 1, "9...7...7.7...7...7...7."),
        // Short shakers: an open shaker's long sound cannot take every eighth, and the rule pack
        // would swap the figure for duple ones of its own.
        part("shaker", "shaker", "SHAKER")
            .fam("Shaker_Sandy_Attack_Fast 40, Shaker_Shell_Attack_Fast 30, Shaker_Fast 30")
            .gainPct(20).straight()
            .pat("eighths", 1, "7.5.5.7.5.5.7.5.5.7.5.5."),
        part("conga", "perc_low", "PERC")
            .fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(30).straight().fixedRhythm()
            .pat("tumba", 2, "........7.7.........7.7.")
            .pat("call", 1, "........7.7.........7.7.", "....6...7.7.....6...8.8."),
        part("djembe", "perc_mid", "PERC")
            .pres(70).fam("Perc_Main 60, Perc_Wood 40")
            .gainPct(26).straight()
            .pat("slaps", 1, "......8.....6.....8...6."),
        part("clap", "clap", "CLAP")
            .pres(50).fam("Clap_Natural 100")
            .gainPct(40).straight()
            .pat("two-four", 1, "......8...........8....."),
    };
    // The first two fields repeat the id and the role of the bell part above, so renaming that
    // part or moving it to another role means changing this line too.
    s.wp2.partSpecial = {{"bell", "perc_high", "Perc_Cowbell_Main", 55}};
    afroPacks(s, "off", 10, 0, crashAcoustic());
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    // Swing is turned off here as well as through the {0, 50, 50} given to makeStyle. To let this
    // style swing, both places have to change.
    s.wp6.swing = false;
    // The first two arguments repeat stepsPerBar and beatSteps. They are not read from the style,
    // so a change of grid has to be made here too, or addFills may find a curve of the wrong
    // length.
    s.fills.accentCurvePct = accentBeats(24, 6, 110, 88);
    return s;
}

// The range is 118 to 130 with a default of 124, and the swing is nearly absent: activation 5,
// ratio 50 to 53.
StyleDef gqom() {
    StyleDef s = makeStyle(Family::Africa, "gqom", "Gqom", {118, 130, 124}, {5, 50, 53},
                           "Durban gqom: broken, dark kicks that avoid the four-on-the-floor, tribal toms, a clap "
                           "that lands late and sparse hats in a raw, echoing space.");
    // No kick pattern hits step 5 or 13, which is what keeps a four-on-the-floor from forming.
    // "broken" plays 1, 7, 11 and 14, and "stagger" plays 1, 4, 9 and 12. A new kick pattern
    // should leave those two steps empty as well. The clap's "late" lands on 7 and 15, two steps
    // behind the usual 5 and 13, which appear only in the "2-4" pattern. All parts are straight(),
    // so the lateness comes from the written steps and not from swing.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Hard 40, Kick_House_Afro 30, Kick_Trap 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("broken", 4, "9.....9...9..7..")
            .pat("stagger", 3, "9..7....9..7....")
            .pat("answer", 2, "9.....9...9..7..", "9..7......9....."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Heavy 50, Clap_Reflected 50")
            .gainPct(48).straight().fixedRhythm()
            .pat("late", 3, "......9.......9.")
            .pat("late-push", 2, "......9....7..9.")
            .pat("dotted", 2, "...9.....9....9.")
            .pat("late-answer", 2, "......9.......9.", "......9...9..7..")
            .pat("2-4", 1, "....9.......9..."),
        part("tom", "tom", "TOM")
            .pres(70).fam("Tom_EDM 60, Tom_Acoustic 40")
            .gainPct(30).straight().fixedRhythm()
            .pat("tribal", 2, "...7..7...7..6..")
            .pat("call", 1, "...7......7.7.6."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(70).fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .gainPct(18).straight().fixedRhythm()
            .pat("offbeat", 2, "..7...7...7...7.")
            .pat("sparse", 1, "..7.......7...7."),
        part("perc1", "perc_mid", "PERC")
            .pres(45).fam("Perc_Main 60, Perc_Low 40")
            .gainPct(22).straight()
            .pat("echo", 1, "...6......6....."),
    };
    afroPacks(s, "kick", 16, 12, crashElectronic());
    // None of these families is in the kick's own list above. Adding one of them there would
    // contradict this line.
    s.wp2.forbidden = {"Kick_Hardstyle", "Kick_BigRoom", "Kick_World_Asian"};
    return s;
}

// The highest default tempo in this file, 135, inside a range of 125 to 145.
StyleDef kuduro() {
    StyleDef s = makeStyle(Family::Africa, "kuduro", "Kuduro", {125, 145, 135}, {5, 50, 53},
                           "Angolan kuduro: a hard, fast kick on every beat with skipping pickups, syncopated snares "
                           "and claps and rattling sixteenth hats.");
    // The "skip" kick adds a softer hit on steps 4 and 12, one step before beats two and four. The
    // snare's "syncope" answers those beats on 8 and 16, and "roll" fills 14 to 16 in its second
    // bar only, so it leads back into the first. The hat's "skip-beat" is silent on 1, 5, 9 and
    // 13, exactly where the "four" kick plays. Its 0.5 shows that the number after a pattern's
    // name need not be whole.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Modern 40, Kick_House_Modern 30, Kick_Trap 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 3, "9...9...9...9...")
            .pat("skip", 2, "9..79...9..79..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 70, Snare_Heavy 30").fam3("Snare_Dance_Tight 50, Snare_HH 50")
            .gainPct(50).straight()
            .pat("syncope", 3, "....9..7....9..7")
            .pat("roll", 1, "....9..7....9..7", "....9..7....9777"),
        part("clap", "clap", "CLAP")
            .pres(55).fam("Clap_HH_Modern 50, Clap_Main 50")
            .gainPct(44).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+push", 1, "....9.......9..6"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 100")
            .gainPct(20).straight().fixedRhythm()
            .pat("16ths", 3, "6363636363636363")
            .pat("accent-a", 2, "6366636663666366")
            .pat("skip-beat", 0.5, ".636.636.636.636"),
        part("perc1", "perc_high", "PERC")
            .pres(50).fam("Perc_High 60, Perc_Main 40")
            .gainPct(20).straight()
            .pat("rattle", 1, "...6..6....6..6."),
    };
    // "beat" gives this style the club roles, the same ones afrobeats and gqom receive.
    afroPacks(s, "beat", 12, 8, crashElectronic());
    return s;
}

// Swing activation is 35 with a ratio of 52 to 58, but the kick and the bell are marked straight()
// below.
StyleDef highlife() {
    StyleDef s = makeStyle(Family::Africa, "highlife", "Highlife", {105, 130, 118}, {35, 52, 58},
                           "Ghanaian highlife: the bell's lilting timeline, a kick and snare in a relaxed two, "
                           "conga and shaker weaving between them.");
    // The bell's "timeline" strikes steps 1, 3, 5, 8, 10, 12 and 15. The gaps are 2, 2, 3, 2, 2, 3
    // and 2, which add up to the 16 steps, so the line closes on itself when the bar repeats. The
    // kick's "lilt" meets it on 1 and 12, while the snare's second backbeat on 13 falls in one of
    // its gaps. The conga's "answer" changes only the second bar.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Acoustic_Main 50, Kick_Acoustic_Room 50")
            .gainPct(95).straight().fixedRhythm()
            .pat("lilt", 3, "9.......9..7....")
            .pat("two", 1, "9.......9......."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 60, Snare_Rimshot 40").fam3("Snare_Acoustic 70, Snare_Rimshot 30")
            .gainPct(44).fixedRhythm()
            .pat("2-4", 2, "....7.......7...")
            .pat("2-4+ghost", 1, "....7..3....7..3"),
        part("bell", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Wood 40")
            .gainPct(26).straight().fixedRhythm()
            .pat("timeline", 1, "9.7.7..7.7.7..7."),
        part("conga", "perc_low", "PERC")
            .pres(75).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(28).fixedRhythm()
            .pat("tumba", 2, "......7...7.8.8.")
            .pat("answer", 1, "......7...7.8.8.", "..5...7...7...8."),
        part("shaker", "shaker", "SHAKER")
            .fam("Shaker_Sandy_Attack_Fast 50, Shaker_Fast 50")
            .gainPct(18)
            .pat("16ths", 1, "6363636363636363"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(45).fam("Closed_Hat_Clean 100")
            .gainPct(16)
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
    };
    // The entry finds the bell by its id and role, so both must stay the same as in the part
    // above.
    s.wp2.partSpecial = {{"bell", "perc_high", "Perc_High_Bell", 50}};
    afroPacks(s, "off", 10, 0, crashAcoustic());
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    return s;
}

}  // namespace

// The style functions sit in an unnamed namespace, so a style reaches the rest of the program only
// through this list. Each call builds all the styles afresh.
std::vector<StyleDef> africaStyles() {
    return {afrobeats(), amapiano(), afro68(), gqom(), kuduro(), highlife()};
}

}  // namespace km::rulebook
