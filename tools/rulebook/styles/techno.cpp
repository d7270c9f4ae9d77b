// Techno. A straight, fixed four-on-the-floor kick is the spine of every style; the backbeat is
// optional (the rule pack chooses clap, snare or rim per loop, or none), and the groove lives in
// the hats, rides and percussion:
// - techno: sixteenth or off-beat hats, an off-beat open hat, a ride, clap on two and four or
//   displaced;
// - hard: 145-160 BPM, rumbling kick tails, relentless off-beat hats and ride;
// - minimal: light kick, rim clicks and syncopated percussion with a lot of swing;
// - melodic: warm and steady, snare on two and four or held back;
// - dub: deep, echoing rims and shakers with swing, sparse hats;
// - acid: 303-era drum machines, 909 hats and cowbell, clap on two and four;
// - industrial: distorted kicks, metallic percussion and toms;
// - hypertechno: 145-165 BPM, trance-like off-beats over a hard kick;
// - future rave: big-room energy on a techno kick, clap and snare on two and four.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// The backbeat parts the rule pack brings to a style whose own parts lack them: present only when
// the pack picks that backbeat for a loop.
Part addedClap(const char* families, const char* families3) {
    // Steps count from one, four to a beat, so 5 and 13 are beats two and four, the same places
    // that the string "....9.......9..." marks by position. The second hit is slightly stronger,
    // 114 after 110. Melodic and dub use this helper, as they have no clap of their own.
    return part("clap", "clap", "CLAP").pres(0).fam(families).fam3(families3).gainPct(52).straight()
        .pat("2-4", 1, "5:110 13:114");
}

// Plays the same two steps at the same strengths as the added clap, at gain 50 in place of 52. It
// serves styles whose own parts hold no snare, and its id is the one technoBackbeat pairs with the
// snare mode.
Part addedSnare(const char* families, const char* families3) {
    return part("snare", "snare", "SNARE").pres(0).fam(families).fam3(families3).gainPct(50).straight()
        .pat("2-4", 1, "5:110 13:114");
}

// The first family list is fixed to one name, so a style varies the fam3 list alone. The rim sits
// lower than the other two added parts, at gain 34 with both hits at 96, and goes under SNARE
// although its id and role are rim.
Part addedRim(const char* families3) {
    return part("rim", "rim", "SNARE").pres(0).fam("Snare_Rimshot 100").fam3(families3).gainPct(34).straight()
        .pat("2-4", 1, "5:96 13:96");
}

// Sets how often a loop gets a backbeat and how the choice falls between clap, snare and rim. It
// assigns these fields and nothing else, so a style sets extras such as backbeatShared itself.
void technoBackbeat(StyleDef& s, double presence, const char* modes) {
    s.wp2.backbeat.given = true;
    s.wp2.backbeat.presence = presence;
    // A string such as "clap 70, snare 15, rim 15" gives each mode its share, here 70 in 100 for
    // the clap. The names in it must be the modes paired with parts on the next line.
    s.wp2.backbeat.modes = weights(modes);
    // Each mode is paired with the part id of the same name, so a style that calls this needs a
    // clap, a snare and a rim between its s.parts and its addParts. Techno has the clap and adds
    // the other two; dub has the rim and adds clap and snare.
    s.wp2.backbeatParts = {{"clap", "clap"}, {"snare", "snare"}, {"rim", "rim"}};
}

// Call this before any style's own change to the same fields, since it assigns the pump roles, the
// ear candy list and the accent curve outright. Minimal and dub depend on that order: both
// overwrite the accent curve afterwards, and minimal the ear candy too.
void technoPacks(StyleDef& s, const std::string& mode, bool hard) {
    s.wp5.mode = mode;
    // The mode is tested first, so "auto" gives the gentle roles even with hard set. Otherwise
    // hard decides: ("kick", true) in industrial gives pumpHard, while ("kick", false) in melodic
    // gives pumpClub.
    s.wp5.roles = mode == "auto" ? pumpGentle() : hard ? pumpHard() : pumpClub();
    // Only the first entry is written here; any others keep what they held before the call.
    s.wp5.reverseClap[0] = hard ? 10 : 6;
    s.wp2.earCandy = {ear("cowbell_main", 6), ear("glass", 8), ear("high_bell", 6), ear("clave", 8), ear("mid_sweet", 8)};
    s.fills.accentCurvePct = accentDownbeat16();
}

// Builds the base style: its own parts first, then the backbeat parts the pack may bring in, then
// the pack settings. Kick, clap and open hat are marked straight, while closed hat, ride and
// percussion are left to follow the swing.
StyleDef techno() {
    StyleDef s = makeStyle(Family::Techno, "techno", "Techno", {125, 140, 130}, {10, 51, 54},
                           "A fixed, straight four-on-the-floor under sixteenth or off-beat hats, an off-beat open "
                           "hat and a ride; the clap lands on two and four or slips off the beat.");
    // The number after a figure's name is its weight among the figures of that part: the plain
    // kick has 8 against 2 for the one with a ghost on step 15. The displaced clap is written as
    // two strings: the first moves the second hit from step 13 to 14, a sixteenth late, and the
    // next puts it back on beat four.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Modern 40, Kick_Techno_Classic 25, Kick_Techno_Hard 20, Kick_Techno_Light 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 8, "1:118 5:118 9:118 13:118")
            .pat("four+ghost", 2, "1:118 5:118 9:118 13:118 15:46"),
        part("clap", "clap", "CLAP")
            .pres(80).fam("Clap_Main 40, Clap_Reflected 25, Clap_Classic 20, Clap_Heavy 15")
            .gainPct(50).straight().fixedRhythm()
            .pat("2-4", 5, "....9.......9...")
            .pat("displaced", 1, "5:118 14:110", "5:118 13:118")
            .pat("4-only", 1, "............9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 30, Closed_Hat_Grain 10")
            .fam3("Hat_Closed_Basic 50, Closed_Hat_Main 30, Closed_Hat_Clean 10, Closed_Hat_Grain 10")
            .gainPct(26)
            // Every figure keeps one hit on the beat to three off it (the off-beat sixteenths tick
            // on three beats), so that the candidates fit the loop alike and play by weight; eighths
            // would fit worse and never play.
            .pat("16ths", 3, "1:72 2:96 3:72 4:96 5:72 6:96 7:72 8:96 9:72 10:96 11:72 12:96 13:72 14:96 15:72 16:96")
            .pat("16ths-drive", 2, "7474747474747474")
            .pat("offbeat16", 2, "2.572.572.57..57")
            .pat("gallop", 1, "2.472.472.47..47"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(75).fam("Open_Hat_Main 60, Open_Hat_Dark 40")
            .gainPct(28).straight()
            .pat("offbeat", 4, "..8...8...8...8.")
            .pat("offbeat2", 1, "......8.......8."),
        part("ride", "ride", "RIDE")
            .pres(40).fam("Ride_Main 80, Ride_Smooth 20")
            .gainPct(22).fixedRhythm()
            .pat("offbeat", 2, "..7...7...7...7.")
            .pat("8ths", 1, "5.7.5.7.5.7.5.7."),
        part("perc1", "perc_mid", "PERC")
            .pres(55).fam("Perc_Main 60, Perc_Wood 25, Perc_Low 15")
            .gainPct(24).fixedRhythm()
            .pat("syncope", 2, "...5......5..4..")
            .pat("call", 1, "......5.....5..4"),
        part("perc2", "perc_high", "PERC")
            .pres(35).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).fixedRhythm()
            .pat("ticks", 2, ".4...4...4...4..")
            .pat("ticks-b", 1, ".4.4...4.4...4.."),
    };
    // The clap is already among the parts above, so the snare and the rim are what the three
    // backbeat modes still lack.
    s.wp2.addParts = {addedSnare("Snare_Main 70, Snare_Heavy 30", "Snare_Dance_Tight 40, Snare_Dance_Main 40, Snare_Heavy 20"),
                      addedRim("Snare_Rimshot 75, Snare_Rimshot_808 25")};
    technoBackbeat(s, 80, "clap 70, snare 15, rim 15");
    s.wp2.rideGain = 0.85;
    technoPacks(s, "beat", false);
    crashRule(s, 22, 16, crashElectronic());
    // This is the one style here that fills the eight-number legacyWeights; hard, minimal,
    // industrial, hypertechno and future rave pass eleven numbers to fillWeights instead. The
    // values go by position and total 100, so each reads directly as a share.
    s.fills.legacyWeights = {12, 14, 16, 22, 6, 14, 12, 4};
    return s;
}

// Every part is marked straight, its own and the added ones alike, so the small swing range given
// to makeStyle leaves them in place. Passing hard as true to technoPacks selects pumpHard.
StyleDef technoHard() {
    StyleDef s = makeStyle(Family::Techno, "techno_hard", "Hard Techno", {140, 160, 150}, {5, 50, 53},
                           "A fast, distorted four-on-the-floor with a rumbling tail on the off-beat, relentless "
                           "off-beat hats and ride and a hard clap; almost no swing, no let-up.");
    // The rumble kick adds a quiet hit, level 3 against 9, on the last sixteenth of each beat:
    // steps 4, 8, 12 and 16. Its weight is 3 against 6 for the plain four, a third of the total.
    // The late open hat falls on those same four steps.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Hard 55, Kick_Techno_Industrial 30, Kick_Techno_Hyper 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 6, "9...9...9...9...")
            .pat("rumble", 3, "9..39..39..39..3"),
        part("clap", "clap", "CLAP")
            .pres(70).fam("Clap_Heavy 50, Clap_Reflected 30, Clap_Main 20")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("off16", 1, "....9.......9.7."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Grain 40")
            .fam3("Hat_Closed_Heavy 15, Hat_Closed_Basic 45, Closed_Hat_Grain 40")
            .gainPct(26).straight()
            // Not fixed, so that a heavy hat can play its accents instead; the figures fit the loop
            // alike, as in techno.
            .pat("16ths", 3, "4747474747474747")
            .pat("offbeat16", 2, "3.793.793.79..79"),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Dark 50, Open_Hat_Main 50")
            .gainPct(30).straight()
            .pat("offbeat", 3, "..9...9...9...9.")
            .pat("late", 1, "...9...9...9...9"),
        part("ride", "ride", "RIDE")
            .pres(60).fam("Ride_Main 100")
            .gainPct(24).straight().fixedRhythm()
            .pat("offbeat", 2, "..8...8...8...8.")
            .pat("quarters", 1, "8...8...8...8..."),
        part("perc1", "perc_mid", "PERC")
            .pres(45).fam("Perc_Main 70, Perc_Low 30")
            .gainPct(24).straight()
            .pat("stab", 2, ".......6......6.")
            .pat("stab-b", 1, "...6......6....."),
    };
    s.wp2.addParts = {addedSnare("Snare_Heavy 60, Snare_Main 40", "Snare_Heavy 30, Snare_Dance_Tight 40, Snare_BassHeavy 30"),
                      addedRim("Snare_Rimshot 60, Snare_Rimshot_808 40")};
    technoBackbeat(s, 75, "clap 75, snare 20, rim 5");
    technoPacks(s, "kick", true);
    // The fifth argument is passed by this style and industrial; the other five techno styles that
    // call crashRule leave it at its default.
    crashRule(s, 26, 20, crashElectronic(), 34);
    // Eleven weights by position, which need not total 100: these come to 110, so the largest, 26
    // in fourth place, is a little under a quarter of the whole. Dropping or inserting one would
    // shift all those after it.
    s.fills.weights = fillWeights("14 8 12 26 4 18 8 2 4 4 10");
    // Three shares that total 100, with the middle one largest. Hypertechno moves 5 from the
    // middle to the last.
    s.fills.intensity = {20, 50, 30};
    return s;
}

// The rim does double duty: it clicks off the beat as part of the groove, and the pack can also
// pick it as the backbeat. Apart from the kick, the style's own parts are not marked straight, so
// they take the swing, whose range reaches further here than in the other techno styles.
StyleDef technoMinimal() {
    StyleDef s = makeStyle(Family::Techno, "techno_minimal", "Minimal", {120, 130, 126}, {35, 52, 60},
                           "A light four-on-the-floor with rim clicks and syncopated percussion doing the talking; "
                           "swung sixteenth hats and shakers, a clap or snare only now and then.");
    // Of the nine units of weight on the rim's figures, one goes to the plain two and four. The
    // click figure, with four, plays steps 4, 11 and 15 and touches no beat. Keep the order of the
    // rim figures, since backbeatShared below refers to them by position.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Light 50, Kick_Techno_Classic 30, Kick_Techno_Modern 20")
            .fam3("Kick_Techno_Classic 40, Kick_Techno_Light 40, Kick_Techno_Modern 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 4, "9...9...9...9...")
            .pat("four+ghost", 1, "9...9...9...9.2."),
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100").fam3("Snare_Rimshot 75, Snare_Rimshot_808 25")
            .gainPct(32)
            .pat("click", 4, "...6......6...5.")
            .pat("2-4", 1, "....7.......7...")
            .pat("syncope", 3, "..5..6.....6..5.")
            .pat("roll-on", 1, "...6......6.5565"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Grain 40, Closed_Hat_Main 35, Closed_Hat_Clean 25")
            .fam3("Closed_Hat_Grain 30, Closed_Hat_Main 25, Hat_Closed_Basic 25, Closed_Hat_Clean 10, Closed_Hat_LoFi 10")
            .gainPct(24).fixedRhythm()
            .pat("16ths", 3, "3263326332633263")
            .pat("offbeat", 2, "..7...7...7...7.")
            .pat("sparse", 1, "..6..4.6..6..4.."),
        part("shaker", "shaker", "SHAKER")
            .pres(60).fam("Shaker_Fast 40, Shaker_Shell_Soft 30, Shaker_Sandy_Attack_Fast 30")
            .fam3("Shaker_Fast 30, Shaker_Shell_Soft_Fast 25, Shaker_Sandy_Attack_Fast 20, Shaker_Sandy_Soft_Fast 15, "
                  "Shaker_Shell_Attack_Fast 10")
            .gainPct(18)
            .pat("16ths", 2, "5253525352535253")
            .pat("offbeat", 1, "..6...6...6...6."),
        part("perc1", "perc_mid", "PERC")
            .pres(70).fam("Perc_Wood 45, Perc_Main 35, Perc_Low 20")
            .fam3("Perc_Wood 45, Perc_Main 35, Perc_Wood_808 20")
            .gainPct(24)
            .pat("blip", 2, "......5....4....")
            .pat("answer", 1, "...5.....5..4..5"),
    };
    // These two match what addedClap and addedSnare build: presence 0, gains 52 and 50, straight,
    // with the same hits on steps 5 and 13. They are spelled out in full, so a change to either
    // helper has to be repeated here to keep minimal in line.
    s.wp2.addParts = {
        part("clap", "clap", "CLAP").pres(0)
            .fam("Clap_Classic 40, Clap_Natural 30, Clap_Main 30")
            .fam3("Clap_Classic 30, Clap_Natural 25, Clap_Main 25, Clap_Reflected 20")
            .gainPct(52).straight()
            .pat("2-4", 1, "5:110 13:114"),
        part("snare", "snare", "SNARE").pres(0)
            .fam("Snare_Main 100")
            .fam3("Snare_Dance_Tight 30, Snare_Dance_Main 25, Snare_Retro 20, Snare_Acoustic 15, Snare_LoFi 10")
            .gainPct(50).straight()
            .pat("2-4", 1, "5:110 13:114"),
    };
    // This block sets the same fields as technoBackbeat, with presence 45, and adds
    // clapLayerIfSnare, which no other techno style sets. A change to the helper does not reach
    // it.
    s.wp2.backbeat.given = true;
    s.wp2.backbeat.presence = 45;
    s.wp2.backbeat.modes = weights("clap 55, snare 25, rim 20");
    s.wp2.backbeat.clapLayerIfSnare = 8;
    s.wp2.backbeatParts = {{"clap", "clap"}, {"snare", "snare"}, {"rim", "rim"}};
    // The list 0, 2, 3 holds the places, counted from zero, of the rim's click, syncope and
    // roll-on figures; its own 2-4 at place 1 is left out. Adding or moving a rim figure above
    // means updating this list. The figure given beside it is the plain two and four, as strong as
    // the one in addedRim.
    s.wp2.backbeatShared = {{"rim", {pattern("2-4", 1, "5:96 13:96")}, {0, 2, 3}}};
    s.wp2.rimshotPercPct = 15;
    s.wp2.shakerMode = weights("fast 85, open 15");
    s.wp2.rideGain = 0.82;
    technoPacks(s, "beat", false);
    // This has to follow technoPacks, which assigns its own list. The five names stay the same
    // under other weights: glass goes from 8 to 10 and mid_sweet from 8 to 12, while cowbell_main
    // drops from 6 to 5.7.
    s.wp2.earCandy = {ear("cowbell_main", 5.7), ear("glass", 10), ear("high_bell", 7), ear("clave", 10),
                      ear("mid_sweet", 12)};
    crashRule(s, 24, 8, crashMinimal());
    // The whole group is assigned at once, so the values go by position. The last two repeat the
    // 52 and 60 of the makeStyle call, so a change to one place should be made in the other.
    s.wp6 = {true, 45, 52, 60};
    s.fills.weights = fillWeights("8 12 10 24 4 12 12 2 4 10 12");
    // Replaces the downbeat curve that technoPacks has just set, so it too must stay below that
    // call.
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 6;
    return s;
}

// The snare is both a groove part and a backbeat mode here, as the rim is in minimal and dub, so
// this style also needs a backbeatShared entry. Hat, ride and percussion can swing; kick, snare
// and open hat are straight.
StyleDef technoMelodic() {
    StyleDef s = makeStyle(Family::Techno, "techno_melodic", "Melodic Techno", {118, 128, 124}, {10, 51, 54},
                           "A warm, steady four-on-the-floor under arpeggios: off-beat hats, a soft ride and "
                           "percussion that moves slowly; the snare either marks two and four or holds back.");
    // Only a quarter of the snare's weight is on two and four. The half figure, with weight 2 of
    // 4, has a single hit on step 9, beat three, and the ghosts play at level 3 on steps 7 and 15,
    // halfway between beats.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Modern 50, Kick_Techno_Light 30, Kick_House_Deep 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("snare", "snare", "SNARE")
            .fam("Snare_Main 80, Snare_Rimshot 20").fam3("Snare_Dance_Main 45, Snare_Dance_Tight 30, Snare_Retro 25")
            .gainPct(44).straight().fixedRhythm()
            .pat("2-4", 1, "....8.......8...")
            .pat("half", 2, "........7.......")
            .pat("ghosts", 1, "......3.......3."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 50, Closed_Hat_Main 50")
            .gainPct(24).fixedRhythm()
            .pat("offbeat+tick", 3, "..83..83..83..83")
            .pat("e+and", 2, ".38..38..38..38.")
            .pat("rolling", 2, "..8..383..8..383")
            .pat("16ths", 2, "3263326332633263")
            .pat("8ths", 1, "5.7.5.7.5.7.5.7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(70).fam("Open_Hat_Clean 60, Open_Hat_Main 40")
            .gainPct(26).straight()
            .pat("offbeat", 1, "..8...8...8...8."),
        part("ride", "ride", "RIDE")
            .pres(45).fam("Ride_Smooth 60, Ride_Main 40")
            .gainPct(20).fixedRhythm()
            .pat("8ths", 2, "5.7.5.7.5.7.5.7.")
            .pat("offbeat", 1, "..7...7...7...7."),
        part("perc1", "perc_mid", "PERC")
            .pres(50).fam("Perc_Wood 40, Perc_Main 40, Perc_High 20")
            .gainPct(22).fixedRhythm()
            .pat("pulse", 2, "...5...5...5...5")
            .pat("call", 1, "......5...5....."),
    };
    s.wp2.addParts = {addedClap("Clap_Reflected 50, Clap_Main 50", "Clap_Reflected 40, Clap_Main 40, Clap_Natural 20"),
                      addedRim("Snare_Rimshot 80, Snare_Rimshot_808 20")};
    technoBackbeat(s, 70, "clap 50, snare 40, rim 10");
    // Places 1 and 2 are the snare's half and ghosts figures, counted from zero, so reordering the
    // snare figures means updating them. The shared figure is softer than the added snare of other
    // styles: 104 and 108 against 110 and 114.
    s.wp2.backbeatShared = {{"snare", {pattern("2-4", 1, "5:104 13:108")}, {1, 2}}};
    technoPacks(s, "kick", false);
    crashRule(s, 24, 16, crashElectronic());
    return s;
}

// This is the one techno style in "auto" mode, so technoPacks gives it the gentle pump roles. Its
// backbeat presence of 35 is the lowest of the eight styles that set one, and the rim weighs as
// much as the clap in the choice.
StyleDef technoDub() {
    StyleDef s = makeStyle(Family::Techno, "techno_dub", "Dub Techno", {115, 125, 120}, {30, 52, 58},
                           "A deep, muffled four-on-the-floor in a haze of echoing rim shots, soft shakers and "
                           "sparse hats; swung and spacious, the backbeat is rare.");
    // The rim's dub figure is written as two strings that differ: steps 4 and 11 in the first,
    // then 7, 11 and 15 in the second. The echo and dub figures both avoid the four beats, leaving
    // those to the kick, while 2-4 has one unit of weight in six.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Light 50, Kick_House_Deep 30, Kick_Techno_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("rim", "rim", "SNARE")
            .fam("Snare_Rimshot 100").fam3("Snare_Rimshot 80, Snare_Rimshot_Acoustic 20")
            .gainPct(30).fixedRhythm()
            .pat("echo", 3, "......6..4....5.")
            .pat("2-4", 1, "....7.......7...")
            .pat("dub", 2, "...5......6.....", "......6...4...5."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Clean 50, Closed_Hat_LoFi 30, Closed_Hat_Main 20")
            .gainPct(22).fixedRhythm()
            .pat("offbeat+tick", 3, "..73..73..73..73")
            .pat("shuffle", 1, "..7..37...7..37."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(60).fam("Open_Hat_Dark 60, Open_Hat_Clean 40")
            .gainPct(22).straight()
            .pat("offbeat", 1, "..7...7...7...7."),
        part("shaker", "shaker", "SHAKER")
            .pres(65).fam("Shaker_Shell_Soft 60, Shaker_Sandy_Soft_Open 40")
            .gainPct(16)
            // Both sixteenths, one leaning on the "and": figures of other densities would lose
            // the candidate scoring to them every time.
            .pat("16ths", 2, "4142414241424142")
            .pat("16ths-lean", 1, "3151315131513151"),
        part("perc1", "perc_low", "PERC")
            .pres(40).fam("Perc_Low 60, Perc_Wood 40")
            .gainPct(24)
            .pat("pulse", 2, "..........5.....")
            .pat("pulse-b", 1, "......5.......5."),
    };
    // Dub has neither a clap nor a snare of its own, so both helpers are needed here; the rim mode
    // uses the part above.
    s.wp2.addParts = {addedClap("Clap_Natural 50, Clap_Reflected 50", "Clap_Natural 50, Clap_Reflected 50"),
                      addedSnare("Snare_Main 100", "Snare_Dance_Main 40, Snare_LoFi 30, Snare_Retro 30")};
    technoBackbeat(s, 35, "clap 40, snare 20, rim 40");
    // Places 0 and 2 are the rim's echo and dub figures, with its own 2-4 at place 1 left out. The
    // shared hits are at 92, a little under the 96 of minimal and addedRim.
    s.wp2.backbeatShared = {{"rim", {pattern("2-4", 1, "5:92 13:92")}, {0, 2}}};
    technoPacks(s, "auto", false);
    crashRule(s, 14, 8, crashMinimal());
    // Keep this after technoPacks, which would otherwise put the downbeat curve back.
    s.fills.accentCurvePct = accentSwing16();
    return s;
}

// The closed hat is the one part of its own not marked straight, so it alone leans with the swing
// while the kick, clap, open hat, ride and percussion hold the grid.
StyleDef technoAcid() {
    StyleDef s = makeStyle(Family::Techno, "techno_acid", "Acid Techno", {128, 145, 135}, {15, 51, 55},
                           "The drum machine of acid: a hard four-on-the-floor, clap on two and four, open 909 "
                           "hats on the off-beat and a cowbell that answers the squelching bassline.");
    // The flam clap puts a level 5 hit on step 12, right before the full hit on 13. The cowbell
    // figure of perc1 plays steps 4, 7, 12 and 15, none of them a beat, and the hat's offbeat16
    // leaves the beats empty as well.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Trance_Acid 40, Kick_Techno_Classic 35, Kick_Techno_Hard 25")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .pres(85).fam("Clap_Classic 50, Clap_Retro 30, Clap_Main 20")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 4, "....9.......9...")
            .pat("2-4+flam", 1, "....9......59..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Grain 30")
            .gainPct(26).fixedRhythm()
            .pat("16ths", 3, "4747474747474747")
            .pat("8ths", 1, "6.8.6.8.6.8.6.8.")
            .pat("offbeat16", 1, "..79..79..79..79"),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 70, Open_Hat_Dark 30")
            .gainPct(30).straight()
            .pat("offbeat", 1, "..9...9...9...9."),
        part("ride", "ride", "RIDE")
            .pres(45).fam("Ride_Main 100")
            .gainPct(22).straight().fixedRhythm()
            .pat("8ths", 1, "5.7.5.7.5.7.5.7.")
            .pat("offbeat", 2, "..7...7...7...7."),
        part("perc1", "perc_mid", "PERC")
            .pres(65).fam("Perc_Main 60, Perc_High 40").fam3("Perc_Main 60, Perc_High_Main 40")
            .gainPct(24).straight().fixedRhythm()
            .pat("cowbell", 2, "...6..6....6..6.")
            .pat("answer", 1, "......6.....6.6."),
    };
    s.wp2.addParts = {addedSnare("Snare_Main 100", "Snare_Dance_Main 50, Snare_Retro 50"),
                      addedRim("Snare_Rimshot 70, Snare_Rimshot_808 30")};
    technoBackbeat(s, 85, "clap 75, snare 15, rim 10");
    // Ties the cowbell family to perc1 by part id and role, so both strings must follow if that
    // part is renamed or changes role. The family is in neither of the lists perc1 itself carries.
    s.wp2.partSpecial = {{"perc1", "perc_mid", "Perc_Cowbell_Main", 35}};
    technoPacks(s, "beat", false);
    crashRule(s, 22, 12, crashElectronic());
    return s;
}

// Shares its pack settings with hard techno: mode "kick" with hard set, which gives pumpHard and
// 10 for the first reverseClap entry. Here too every part is marked straight.
StyleDef technoIndustrial() {
    StyleDef s = makeStyle(Family::Techno, "techno_industrial", "Industrial Techno", {130, 150, 140}, {5, 50, 53},
                           "A distorted, pounding four-on-the-floor with metallic percussion, clanging toms and a "
                           "hard clap; grinding sixteenths and no swing.");
    // The tom's clang is written as two strings, the second fuller: steps 11 and 14, then 7, 11,
    // 14 and 16. Scrape takes the even steps, 2, 4, 6 and so on to 16, so it never lands with a
    // kick, whose hits are all on odd steps.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Industrial 60, Kick_Techno_Hard 40")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 5, "9...9...9...9...")
            .pat("four+drive", 2, "9...9...9...9.5."),
        part("clap", "clap", "CLAP")
            .pres(70).fam("Clap_Heavy 60, Clap_Reflected 40")
            .gainPct(50).straight()
            .pat("2-4", 3, "....9.......9...")
            .pat("4-only", 1, "............9..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Grain 60, Closed_Hat_Main 40")
            .fam3("Closed_Hat_Grain 40, Hat_Closed_Heavy 20, Hat_Closed_Basic 40")
            .gainPct(26).straight()
            // Not fixed, so that a heavy hat can play its accents instead; the figures fit the loop
            // alike, as in techno.
            .pat("16ths", 2, "5747574757475747")
            .pat("offbeat16", 1, "3.793.793.79..79"),
        part("perc1", "perc_mid", "PERC")
            .pres(70).fam("Perc_Main 70, Perc_Low 30")
            .gainPct(26).straight()
            .pat("metal", 2, "...7..6....7..6.")
            .pat("clank", 1, ".......8.......8"),
        part("perc2", "perc_high", "PERC")
            .pres(45).fam("Perc_High 100")
            .gainPct(20).straight().fixedRhythm()
            .pat("scrape", 2, ".5.5.5.5.5.5.5.5")
            .pat("scrape-b", 1, "..5...5...5.5.5."),
        part("tom", "tom", "TOM")
            .pres(45).fam("Tom_EDM 70, Tom_Retro 30")
            .gainPct(30).straight()
            .pat("clang", 1, "..........7..6..", "......7...7..6.5"),
    };
    s.wp2.addParts = {addedSnare("Snare_Heavy 70, Snare_Main 30", "Snare_Heavy 40, Snare_BassHeavy 30, Snare_Dance_Tight 30"),
                      addedRim("Snare_Rimshot 50, Snare_Rimshot_808 50")};
    technoBackbeat(s, 70, "clap 60, snare 30, rim 10");
    technoPacks(s, "kick", true);
    crashRule(s, 22, 16, crashElectronic(), 34);
    // The total is 110, as in hard techno, but second place holds 20 where that style has 8. The
    // peak stays in fourth place, at 22.
    s.fills.weights = fillWeights("10 20 10 22 4 16 6 2 4 8 8");
    return s;
}

// Both ends of the swing range are 50 and every part is marked straight. Unlike the seven styles
// above, this one makes no crashRule call.
StyleDef hypertechno() {
    StyleDef s = makeStyle(Family::Techno, "hypertechno", "Hypertechno", {145, 165, 155}, {0, 50, 50},
                           "A fast, hard four-on-the-floor with trance-like off-beat open hats, sixteenth closed "
                           "hats and a clap on two and four; bright, euphoric and straight.");
    // Three of the four hat figures leave the beat empty for the kick; only the 16ths, with weight
    // 2 of 5, play on it. The open hat and the ride's offbeat figure meet on steps 3, 7, 11 and
    // 15.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Hyper 70, Kick_Techno_Hard 30")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .pres(85).fam("Clap_Main 50, Clap_Heavy 50")
            .gainPct(52).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+push", 1, "....9.......9..6"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 70, Closed_Hat_Clean 30")
            .gainPct(24).straight().fixedRhythm()
            .pat("16ths", 2, "4747474747474747")
            .pat("offbeat+tick", 1, "..83..83..83..83")
            .pat("e+and", 1, ".38..38..38..38.")
            .pat("gallop", 1, ".388.388.388.388"),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 100")
            .gainPct(32).straight()
            .pat("offbeat", 1, "..9...9...9...9."),
        part("ride", "ride", "RIDE")
            .pres(50).fam("Ride_Main 100")
            .gainPct(22).straight().fixedRhythm()
            .pat("offbeat", 2, "..8...8...8...8.")
            .pat("8ths", 1, "6.8.6.8.6.8.6.8."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 70, Perc_Main 30")
            .gainPct(20).straight()
            .pat("pulse", 1, ".5.5.5.5.5.5.5.5"),
    };
    s.wp2.addParts = {addedSnare("Snare_Main 70, Snare_Heavy 30", "Snare_Dance_Tight 50, Snare_Dance_Main 50"),
                      addedRim("Snare_Rimshot 100")};
    technoBackbeat(s, 85, "clap 80, snare 15, rim 5");
    technoPacks(s, "kick", true);
    s.wp6.swing = true;
    s.wp3.p4 = 30;
    // The peak is in first place, 24, while hard, minimal and industrial have theirs in fourth.
    // The sum is 104.
    s.fills.weights = fillWeights("24 6 18 20 2 12 8 2 2 2 8");
    s.fills.intensity = {20, 45, 35};
    return s;
}

// With a clap and a snare of its own, this style neither calls technoBackbeat nor adds parts. It
// also leaves out technoPacks and sets the pack fields itself, so a change to either helper does
// not reach it.
StyleDef futureRave() {
    StyleDef s = makeStyle(Family::Techno, "future_rave", "Future Rave", {122, 132, 128}, {5, 50, 53},
                           "A big techno kick with big-room energy: clap and snare on two and four, off-beat open "
                           "hats and driving sixteenths, built for long snare-roll risers.");
    // Names House beside the Techno family passed to makeStyle. The place in the text still comes
    // from the id's position in kStyleOrder, next to the techno styles.
    s.alsoGroups = {"House"};
    // Clap and snare both hit steps 5 and 13, and neither excludes the other as the clap does in
    // dance pop, so the snare, at presence 55, layers with the clap when it plays. Their variants
    // end differently: the clap's push adds step 16, the snare's roll steps 15 and 16.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_Techno_Modern 60, Kick_Trance_Modern 25, Kick_House_Modern 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Reflected 40, Clap_Main 40, Clap_Heavy 20")
            .gainPct(54).straight().fixedRhythm()
            .pat("2-4", 3, "....9.......9...")
            .pat("2-4+push", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(55).fam("Snare_Main 70, Snare_Heavy 30")
            .fam3("Snare_Dance_Tight 45, Snare_Dance_Main 35, Snare_Heavy 20")
            .gainPct(44).straight().fixedRhythm()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+roll", 1, "....8.......8.66"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(24).straight().fixedRhythm()
            .pat("16ths", 2, "3737373737373737")
            .pat("offbeat+tick", 2, "..83..83..83..83")
            .pat("e+and", 1, ".38..38..38..38.")
            .pat("gallop", 2, ".388.388.388.388"),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 70, Open_Hat_Dark 30")
            .gainPct(30).straight()
            .pat("offbeat", 1, "..9...9...9...9."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 60, Perc_Main 40")
            .gainPct(20)
            .pat("metal", 1, "...6...6...6..6."),
    };
    // These settings follow what technoPacks(s, "kick", true) would assign, with two differences:
    // the first reverseClap entry is 15, not 10, and the ear candy list has two entries in place
    // of five.
    s.wp5.mode = "kick";
    s.wp5.roles = pumpHard();
    s.wp5.reverseClap[0] = 15;
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 6)};
    s.wp3.p4 = 32;
    // The 30 in first place is the largest single weight in the techno styles, close to twice the
    // 16 in fourth place. The sum is 105.
    s.fills.weights = fillWeights("30 6 18 16 2 12 8 2 4 1 6");
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

}  // namespace

// The order of this list does not reach the text, since allStyles rebuilds it from kStyleOrder. A
// new style has to be returned from here and also have its id in that list: listed but not
// returned, or returned but not listed, makes allStyles throw.
std::vector<StyleDef> technoStyles() {
    return {techno(), technoHard(), technoMinimal(), technoMelodic(), technoDub(), technoAcid(), technoIndustrial(),
            hypertechno(), futureRave()};
}

}  // namespace km::rulebook
