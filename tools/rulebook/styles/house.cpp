// House. Every house groove stands on a four-on-the-floor kick with the clap (or snare) on two
// and four and the open hat on the off-beat "and"; the styles differ in swing, in how busy the
// closed hats and shakers are, in the percussion around the kick and in the sounds:
// - classic / Chicago: shuffled hats, claps and snaps, a little swing, drum-machine kicks;
// - deep: softer kick, rim and snap backbeats, swung sixteenth shakers, more ride;
// - slap: punchy modern kick, big clap, sparse hats, off-beat open hats carry the bounce;
// - afro: the kick with a web of congas, bongos and bells over a sixteenth shaker, each with
//   figures of its own;
// - tech: tight kick, rim shots and percussion loops, sixteenth hats;
// - tropical: slower, marimba-era snaps and tropical claps, open shakers;
// - G-house / slow car: hip-hop kicks and claps at a slow house tempo, swung hats;
// - garage house / 4x4 UKG: strong swing, shuffled hats, snare-and-clap layers;
// - electro, progressive, big room and bass house: straight, driving, bigger claps and crashes;
// - lo-fi house: dusty kick, lazy clap, heavily swung hats and shakers;
// - speed garage: 4x4 with the skipping garage shuffle on rims and hats;
// - melodic, deep tech: the profile styles of the newer, deeper end; organic: hand drums, wood and
//   open shakers swaying on the off-beats, with figures of their own;
// - future house: metallic, snappy backbeat that switches between clap, snare and snap.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// The percussion slots of the profile styles in library 3.
NamedWeights houseSlots() {
    // The keys are the slot roles that each profile style weighs in t.slotRoles, so a role named
    // there needs an entry here. A style that wants other sounds assigns s.wp2.slots whole, as
    // deep, tech and tropical house do, and must then list all four keys again.
    return {
        {"low", weights("Perc_Low_Main 60, Perc_Low_Organic 40")},
        {"mid", weights("Perc_Main 50, Perc_Wood 30, Perc_Wood_Organic 10, Perc_Mids_Sweet 10")},
        {"high", weights("Perc_High_Main 50, Perc_High_Organic 30, Perc_High_Tamb 20")},
        {"tom", weights("Tom_EDM 50, Tom_Acoustic 30, Tom_Retro 20")},
    };
}

// These are the older family names, the ones the styles use under PERC and TOM in t.familyWeights;
// the names of library 3, such as Perc_Low_Main, belong in houseSlots. Perc_Mids_Sweet may fill a
// mid or a high slot. The last entry is not a slot: it keeps the reverb tambourine out of the four
// roles.
std::vector<std::pair<std::string, std::vector<std::string>>> houseEligibility() {
    return {
        {"low", {"Perc_Low"}},
        {"mid", {"Perc_Main", "Perc_Wood", "Perc_Mids_Sweet"}},
        {"high", {"Perc_High", "Perc_High_Tamb", "Perc_Mids_Sweet"}},
        {"tom", {"Tom_Acoustic", "Tom_EDM", "Tom_Retro"}},
        {"reserved_special_only", {"Perc_High_Tamb_Reverb"}},
    };
}

// A profile style: the family defaults plus the profile engine's flags and the wp2 slots.
StyleDef profileStyle(std::string id, std::string name, Tempo tempo, Swing swing, std::string description) {
    // The strings are taken by value and moved on, so id, name and description are empty or
    // unspecified after this line and must not be read again here.
    StyleDef s = makeStyle(Family::House, std::move(id), std::move(name), tempo, swing, std::move(description));
    // Marks the style for the profile engine, which reads s.tables instead of a hand-written
    // s.parts list. Styles built with makeStyle alone, such as afro and organic house, spell out
    // their parts and fill no tables.
    s.profile = true;
    s.wp2.slots = houseSlots();
    s.wp2.rim = weights("Snare_Rimshot 70, Snare_Rimshot_808 20, Snare_Rimshot_Acoustic 10");
    // From here on these are defaults: a builder calls profileStyle first and then assigns over
    // them. Such an assignment replaces the list, it does not add to it, so a style that names
    // only glass and bells also drops the cowbell given here.
    s.wp2.earCandy = {ear("cowbell_main", 6), ear("glass", 8), ear("mid_sweet", 10)};
    // Garage house and deep tech replace this off-beat curve with the swung one and electro house
    // with the downbeat one; the other profile styles keep it.
    s.fills.accentCurvePct = accentOffbeat16();
    // Eight weights by position, adding up to 100. Afro and organic house do not pass through this
    // function and repeat the same eight numbers, so a change here should be carried over to them.
    s.fills.legacyWeights = {24, 10, 12, 18, 4, 8, 16, 8};
    s.tables.eligibility = houseEligibility();
    return s;
}

// Sets all of the pump fields on each call, so an argument left out writes a 0 rather than keeping
// an earlier value. Call it once, and call it before any change to wp5: several styles swap the
// club roles for gentle or hard ones on the next line, and in the other order this function would
// undo that.
void clubPump(StyleDef& s, const std::string& mode, double frHats = 0, double reverseClap = 0) {
    s.wp5.mode = mode;
    s.wp5.roles = pumpClub();
    s.wp5.frHatsPct = frHats;
    // Only the first element is written; the rest of the array keeps what makeStyle put there.
    s.wp5.reverseClap[0] = reverseClap;
    // A style with any share of these hats gives up its kit character; one with 0 keeps it. So
    // clubPump(s, "beat", 10) clears the pair, while clubPump(s, "kick", 0, 15) leaves it alone.
    // Raising a style's frHats from 0 therefore changes more than the hats.
    if (frHats > 0) s.kitCharacter = {0, 0};
}

// The reference point for the profile styles: they fill the same tables in the same order, so
// reading two builders side by side shows how their grooves differ.
StyleDef classicHouse() {
    StyleDef s = profileStyle("classic_house", "Classic / Chicago House", {118, 130, 124}, {55, 53, 60},
                              "Drum-machine four-on-the-floor with claps on two and four, off-beat open hats and "
                              "shuffled sixteenth hats; a touch of swing and the odd snap or tom keep it Chicago.");
    // A reference, not a copy: each assignment below lands in s. Written as a plain ProfileTables
    // value, the whole profile would be lost at the return. The table already holds the
    // eligibility lists from profileStyle, so set single members and do not replace it.
    ProfileTables& t = s.tables;
    t.kickFillPct = 15;
    // The same text format as a weight list, but these are separate percentages, one for each
    // voice, and need not add up to 100. An open hat at 83 and a ride at 20 are drawn on their
    // own, so both can sound in one loop.
    t.presence = weights("kick 100, backbeat 98, closed_hat 92, open_hat 83, shaker 58, ride 20, crash 18, snap 13");
    // These do compete: one is taken per loop, and they add up to 100. The 98 for "backbeat" in
    // the presence line above decides whether there is one, this list which voice plays it.
    t.backbeatModes = weights("clap 65, snare 15, clap_snare_layer 10, rim_or_snap 10");
    // Each pair is a number of percussion slots and its weight. Weighted out, 45 times one, 35
    // times two and 10 times three over 100 gives an average of 1.45 slots a loop. The next line
    // then says which roles they take.
    t.slotCounts = weights("0 10, 1 45, 2 35, 3 10");
    t.slotRoles = weights("low 15, mid 44, high 31, tom 10");
    // Levels relative to a kick at 100. A voice keeps its level here even when its presence is
    // low, so a voice made more frequent does not also become louder.
    t.gains = weights("kick 100, clap 58, snare 55, rim 38, closed_hat 27, open_hat 36, shaker 21, low_perc 39, "
                      "mid_perc 32, high_perc 25, tom 38, ride 27, crash 37, snap 43");
    // Keyed by the sound library's voice names, the same capitals that part() takes in the
    // hand-written styles. PERC covers the low, mid and high slots together, with the eligibility
    // table deciding which of its families suits each; toms have a list of their own.
    t.familyWeights = {
        {"KICK", weights("Kick_House_Classic 70, Kick_House_Deep 20, Kick_House_Dance 10")},
        {"CLAP", weights("Clap_Classic 45, Clap_Main 25, Clap_Retro 15, Clap_Natural 15")},
        {"SNARE", weights("Snare_Main 75, Snare_Heavy 10, Snare_Rimshot 15")},
        {"SNAP", weights("Snap 70, Snap_Reverb 30")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 55, Closed_Hat_Clean 25, Closed_Hat_Grain 20")},
        {"OPEN_HAT", weights("Open_Hat_Main 60, Open_Hat_Clean 30, Open_Hat_Dark 10")},
        {"SHAKER", weights("Shaker_Shell_Soft 30, Shaker_Fast 25, Shaker_Open 20, Shaker_Sandy_Soft_Open 15, "
                           "Shaker_Shell_Attack_Fast 10")},
        {"RIDE", weights("Ride_Main 60, Ride_Smooth 40")},
        {"CRASH", weights("Crash_Classic 50, Crash_Main 35, Crash_Light 15")},
        {"PERC", weights("Perc_Main 40, Perc_Wood 20, Perc_High 20, Perc_Low 20")},
        {"TOM", weights("Tom_Retro 40, Tom_EDM 35, Tom_Acoustic 25")},
    };
    // Weights over named figures. They need not total 100: the open hat's come to 112 and the
    // closed hat's to 89, so a number is a share of its own list. offbeat4 at 75 of 112 is about
    // 67 percent, not 75.
    t.rhythmWeights = {
        {"closed_hat",
         weights("eighth_all 45, sixteenth_shuffled 15, sparse_ghost 15, gallop 6, offbeat_pickup 8")},
        {"open_hat", weights("offbeat4 75, offbeat2 20, offbeat_variation 5, offbeat_pickup 12")},
        {"shaker",
         weights("straight_eighth 20, dynamic_sixteenth 25, shuffled_sixteenth 40, sparse_textural 15, accent_offbeat 8")},
    };
    t.backbeatFillPct = 18;
    // This weight and the next two stand against each other. Trap sounds have 7 and 6 of a total
    // of 31, about 42 percent, and the ordinary backbeat the other 18. The field before them,
    // backbeatFillPct, is a percentage and not part of that total.
    t.clapTrapShortFillWeight = 7;
    t.snareShortTrapFillWeight = 6;
    t.regularBackbeatFillWeight = 18;
    t.tambReverbOverlayPct = 0;
    s.wp2.earCandy = {ear("cowbell_main", 8), ear("glass", 6), ear("mid_sweet", 10)};
    s.wp2.shakerMode = weights("fast 60, open 40");
    // The 10 also clears the kit character inside clubPump. The reverse clap is left out here, so
    // it is set to 0.
    clubPump(s, "beat", 10);
    // Assigns the whole struct by position, while most profile styles set only p4 and keep the
    // remaining defaults. A new or reordered member in that struct would shift these values
    // without a compile error wherever the types still convert.
    s.wp3 = {28, 18, 35, true, {}, 30, false};
    s.fills.ghostDensityPct = 6;
    return s;
}

// Keeps the frame of classic house but moves weight to softer sounds: the rim or snap backbeat
// goes from 10 to 30 in 100, the ride's presence from 20 to 32, and the clap and snare levels drop
// by 6 and 7.
StyleDef deepHouse() {
    StyleDef s = profileStyle("deep_house", "Deep House", {115, 125, 120}, {60, 53, 60},
                              "A rounder, softer four-on-the-floor under rim shots and snaps, swung sixteenth "
                              "shakers and a ride; the backbeat leans back and the percussion stays sparse.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 10;
    t.presence = weights("kick 100, backbeat 96, closed_hat 88, open_hat 70, shaker 66, ride 32, crash 12, snap 18");
    t.backbeatModes = weights("clap 50, snare 10, clap_snare_layer 10, rim_or_snap 30");
    t.slotCounts = weights("0 12, 1 45, 2 33, 3 10");
    t.slotRoles = weights("low 22, mid 42, high 28, tom 8");
    t.gains = weights("kick 100, clap 52, snare 48, rim 40, closed_hat 24, open_hat 30, shaker 22, low_perc 36, "
                      "mid_perc 30, high_perc 23, tom 30, ride 26, crash 30, snap 40");
    // The snare voice is nearly half rim shots (45 against 55), so even the "snare" backbeat mode
    // often sounds like a rim. Lower a snare weight here and the backbeat gets softer without any
    // change to the modes.
    t.familyWeights = {
        {"KICK", weights("Kick_House_Deep 60, Kick_House_Classic 25, Kick_Downtempo 15")},
        {"CLAP", weights("Clap_Natural 35, Clap_Classic 25, Clap_Reflected 20, Clap_LoFi 20")},
        {"SNARE", weights("Snare_Rimshot 45, Snare_Main 55")},
        {"SNAP", weights("Snap 55, Snap_Reverb 45")},
        {"CLOSED_HAT", weights("Closed_Hat_Clean 40, Closed_Hat_Main 35, Closed_Hat_Grain 25")},
        {"OPEN_HAT", weights("Open_Hat_Clean 45, Open_Hat_Main 35, Open_Hat_Dark 20")},
        {"SHAKER", weights("Shaker_Shell_Soft 40, Shaker_Sandy_Soft_Open 25, Shaker_Fast 20, Shaker_Open 15")},
        {"RIDE", weights("Ride_Smooth 65, Ride_Main 35")},
        {"CRASH", weights("Crash_Light 50, Crash_Classic 35, Crash_Main 15")},
        {"PERC", weights("Perc_Wood 35, Perc_Main 30, Perc_Low 20, Perc_High 15")},
        {"TOM", weights("Tom_Acoustic 40, Tom_Retro 35, Tom_EDM 25")},
    };
    // The shuffled sixteenth leads the shaker with 45 of 100, and the closed hat has only 25 of 89
    // on its own shuffle, about 28 percent. The swing of this style is thus heard in the shaker
    // first.
    t.rhythmWeights = {
        {"closed_hat",
         weights("eighth_all 30, sixteenth_shuffled 25, sparse_ghost 20, gallop 4, offbeat_pickup 10")},
        {"open_hat", weights("offbeat4 70, offbeat2 20, offbeat_variation 10, late_offbeat 6")},
        {"shaker", weights("straight_eighth 15, dynamic_sixteenth 25, shuffled_sixteenth 45, sparse_textural 15")},
    };
    t.backbeatFillPct = 14;
    t.clapTrapShortFillWeight = 4;
    t.snareShortTrapFillWeight = 4;
    t.regularBackbeatFillWeight = 20;
    t.tambReverbOverlayPct = 6;
    // Replaces the family default, so the cowbell listed there does not come up in this style.
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 5), ear("mid_sweet", 12)};
    s.wp2.shakerMode = weights("fast 55, open 45");
    // Written as a fraction, not on the percent scale of t.gains, where the ride already stands at
    // 26.
    s.wp2.rideGain = 0.9;
    // Woody, softer percussion under the rim and snap.
    s.wp2.slots = {
        {"low", weights("Perc_Low_Main 50, Perc_Low_Organic 50")},
        {"mid", weights("Perc_Wood 35, Perc_Main 30, Perc_Wood_Organic 20, Perc_Mids_Sweet 15")},
        {"high", weights("Perc_High_Main 40, Perc_High_Organic 30, Perc_High_Tamb 30")},
        {"tom", weights("Tom_Acoustic 40, Tom_Retro 40, Tom_EDM 20")},
    };
    // clubPump keeps its club roles here; the soft sound comes from the families and gains, not
    // from a gentler pump as in tropical or melodic house.
    clubPump(s, "beat", 8);
    // Touches one member only, so the rest of wp3 stays as makeStyle set it. Classic and garage
    // house assign the whole struct instead.
    s.wp3.p4 = 20;
    s.fills.ghostDensityPct = 8;
    return s;
}

// The open hat is the second pillar after kick and clap: presence 90 and gain 40, against 82 and
// 24 for the closed hat. Raising the closed hat would fill the gaps that the bounce depends on.
StyleDef slapHouse() {
    StyleDef s = profileStyle("slap_house", "Slap House", {118, 128, 124}, {20, 52, 56},
                              "A punchy, slapping four-on-the-floor under a big clap; the bounce comes from the "
                              "off-beat open hats and the bass, so the hats stay sparse and straight.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 8;
    t.presence = weights("kick 100, backbeat 100, closed_hat 82, open_hat 90, shaker 34, ride 8, crash 26, snap 22");
    t.backbeatModes = weights("clap 70, snare 8, clap_snare_layer 17, rim_or_snap 5");
    // Three loops in ten get no percussion at all and the average is one slot, against 1.45 in
    // classic house. That empty space belongs to the bass.
    t.slotCounts = weights("0 30, 1 45, 2 20, 3 5");
    t.slotRoles = weights("low 10, mid 40, high 40, tom 10");
    t.gains = weights("kick 100, clap 62, snare 52, rim 34, closed_hat 24, open_hat 40, shaker 18, low_perc 34, "
                      "mid_perc 30, high_perc 24, tom 34, ride 22, crash 40, snap 45");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 70, Kick_House_Hefty 20, Kick_House_Dance 10")},
        {"CLAP", weights("Clap_Main 45, Clap_Heavy 30, Clap_Reflected 25")},
        {"SNARE", weights("Snare_Main 80, Snare_Heavy 20")},
        {"SNAP", weights("Snap 60, Snap_Reverb 40")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 60, Closed_Hat_Clean 40")},
        {"OPEN_HAT", weights("Open_Hat_Main 70, Open_Hat_Clean 30")},
        {"SHAKER", weights("Shaker_Fast 50, Shaker_Shell_Attack_Fast 30, Shaker_Open 20")},
        {"RIDE", weights("Ride_Main 100")},
        {"CRASH", weights("Crash_Main 60, Crash_Classic 40")},
        {"PERC", weights("Perc_High 40, Perc_Main 40, Perc_Low 20")},
        {"TOM", weights("Tom_EDM 80, Tom_Retro 20")},
    };
    // The closed hat has no sixteenth figure here, so its busiest choice stays at eighths plus a
    // pickup. Its weights add up to 55, which makes eighth_all a bit over half of the choices.
    t.rhythmWeights = {
        {"closed_hat", weights("eighth_all 30, sparse_ghost 15, offbeat_pickup 10")},
        {"open_hat", weights("offbeat4 85, offbeat_variation 10, offbeat_pickup 5")},
        {"shaker", weights("straight_eighth 40, accent_offbeat 30, dynamic_sixteenth 20, sparse_textural 10")},
    };
    t.backbeatFillPct = 16;
    t.clapTrapShortFillWeight = 10;
    t.snareShortTrapFillWeight = 4;
    t.regularBackbeatFillWeight = 16;
    t.tambReverbOverlayPct = 4;
    s.wp2.backbeat.given = true;
    // Repeats the 100 for "backbeat" in t.presence. Both describe the same thing for different
    // parts of the engine, so keep them equal when one changes; tropical, progressive and melodic
    // house hold the same pair.
    s.wp2.backbeat.presence = 100;
    // The clap takes every kick in some loops, and a snare part beside it would lose every hit
    // then: the snare comes as a layer of the clap's sound instead.
    s.wp2.backbeat.modes = weights("clap 90, snap 10");
    // Reached only when the clap mode wins, 90 loops in 100. A quarter of those take the snare, so
    // it is layered in about 22.5 of 100, and the snap in about 13.5 on top of the 10 where it
    // plays the backbeat alone.
    s.wp2.backbeat.layerIfClap = weights("none 60, snare 25, snap 15");
    // The layered snare gets a level between this and the next value. Even the top, 50, stays
    // under the clap's 62 in t.gains, so the snare adds body and the clap keeps the front. Keep
    // the low value at or below the high one.
    s.wp2.backbeat.snareLayerGainLo = 35;
    s.wp2.backbeat.snareLayerGainHi = 50;
    // The share of loops in which the clap sits on each kick, as described above the modes.
    // Because the snare is a layer of the clap and not a part, it can stay on in those loops.
    s.wp2.clapOnKickPct = 12;
    s.wp2.earCandy = {ear("glass", 5), ear("mid_sweet", 6)};
    s.wp2.shakerMode = weights("fast 80, open 20");
    // The hats argument is given as 0 only to reach the reverse clap behind it; being 0, it also
    // leaves the kit character alone.
    clubPump(s, "kick", 0, 15);
    s.wp3.p4 = 26;
    return s;
}

// Afro house and organic house are patterns styles, not profile styles: the profile engine draws
// every house style's percussion from one shared pool of figures, and these two are defined by
// congas, hand drums and shakers that play figures of their own.
StyleDef afroHouse() {
    // Built without the profile engine, so the defaults that profileStyle would supply, from ear
    // candy to fill weights, have to be set by hand at the end of this function.
    StyleDef s = makeStyle(Family::House, "afro_house", "Afro House", {115, 125, 120}, {45, 52, 58},
                           "The four-on-the-floor kick inside a web of congas, bongos, shakers and bells; the hand "
                           "drums answer each other over a sixteenth shaker, the hats stay light.");
    // The clap comes first because the rim is excluded by it. The clap is drawn in 50 loops of 100
    // and the rim in 75 of those left, so 37.5 have a rim and about 12.5 have no backbeat and rest
    // on the drums. Conga and bongo meet on the "and" of two and of four and alternate elsewhere.
    // The shaker's "accent-332" plays all sixteen steps with its 7s 3, 3 and 2 apart. The tom's
    // first bar is empty, so it speaks only at the end of the second.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Afro 65, Kick_House_Deep 20, Kick_House_Classic 15")
            .fam3("Kick_House_Afro 60, Kick_House_Deep 25, Kick_House_Classic 15")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 5, "9...9...9...9...")
            .pat("four+pickup", 1, "9...9...9...9..6"),
        // The backbeat is a clap, or a rim when the clap gives way.
        part("clap", "clap", "CLAP")
            .pres(50).fam("Clap_Natural 40, Clap_Tropical 30, Clap_Classic 30")
            .gainPct(50).straight()
            .pat("2-4", 1, "....9.......9..."),
        part("rim", "rim", "SNARE")
            .pres(75).fam("Snare_Rimshot 100").fam3("Snare_Rimshot 60, Snare_Rimshot_Acoustic 40")
            .gainPct(40).straight().fixedRhythm().excl("clap")
            .pat("2-4", 2, "....8.......8...")
            .pat("2-4+click", 1, "....8..5....8..."),
        // The sixteenth shaker carries the groove, on short shakers that play it as written.
        part("shaker", "shaker", "SHAKER")
            .pres(96).fam("Shaker_Sandy_Attack_Fast 35, Shaker_Fast 25, Shaker_Shell_Attack_Fast 20, Shaker_Shell_Soft 20")
            .fam3("Shaker_Shell_Soft_Fast 30, Shaker_Sandy_Attack_Fast 30, Shaker_Sandy_Soft_Fast 20, "
                  "Shaker_Shell_Attack_Fast 20")
            .gainPct(26).fixedRhythm()
            .pat("afro16", 4, "5264526452645264")
            .pat("gallop", 2, "5.645.645.645.64")
            .pat("accent-332", 2, "7337337373373373"),
        part("conga", "perc_low", "PERC")
            .pres(95).fam("Perc_Low 70, Perc_Wood 30").fam3("Perc_Low_Organic 75, Perc_Low_Main 25")
            .gainPct(44).fixedRhythm()
            .pat("tumba", 3, "......7...7.8.7.")
            .pat("call", 2, "..5...7...7.8...", "..5...7.7.7.8.7.")
            .pat("roll", 1, "......7...7.8577"),
        part("bongo", "perc_mid", "PERC")
            .pres(80).fam("Perc_Wood 50, Perc_Main 50")
            .fam3("Perc_Wood_World 35, Perc_Wood_Organic 35, Perc_Main 15, Perc_Wood 15")
            .gainPct(36).fixedRhythm()
            .pat("bongo", 2, "...5..6....5..6.")
            .pat("answer", 1, "...5..6....5..6.", "...5..6..5.5..66"),
        part("djembe", "perc_mid", "PERC")
            .pres(55).fam("Perc_Main 60, Perc_Low 40").fam3("Perc_Main 50, Perc_Low_Organic 50")
            .gainPct(34).fixedRhythm()
            .pat("slaps", 2, "..6.....6.6.....")
            .pat("echo", 1, "..6.....6.6.....", "..6.....6...6.6."),
        part("bell", "perc_high", "PERC")
            .pres(45).fam("Perc_High 70, Perc_Wood 30").fam3("Perc_High_Organic 60, Perc_High_Main 25, Perc_High_Tamb 15")
            .gainPct(28).fixedRhythm()
            .pat("shekere", 2, "..6..5.6..6..5.6")
            .pat("bell", 1, "6..6..6...6.6..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(62).fam("Closed_Hat_Clean 40, Closed_Hat_Main 30, Closed_Hat_Tamb 30")
            .gainPct(22).fixedRhythm()
            .pat("tresillo", 3, "6..6..6.6..6..6.")
            .pat("sparse", 2, "6...5..46...5..4"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(55).fam("Open_Hat_Clean 50, Open_Hat_Main 50")
            .gainPct(28).straight().fixedRhythm()
            .pat("offbeat", 3, "..7...7...7...7.")
            .pat("offbeat2", 1, "......7.......7."),
        part("ride", "ride", "RIDE")
            .pres(15).fam("Ride_Smooth 70, Ride_Main 30")
            .gainPct(22)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        part("tom", "tom", "TOM")
            .pres(8).fam("Tom_Acoustic 70, Tom_Retro 30")
            .gainPct(36)
            .pat("fill", 1, "................", "..........7.6.5."),
    };
    s.wp2.earCandy = {ear("cowbell_main", 10), ear("high_bell", 8), ear("clave", 8), ear("mid_sweet", 6)};
    // The list above has four candidates, none heavier than 10, and this caps how many of them one
    // loop may hold.
    s.wp2.earCandyMax = 2;
    s.wp2.shakerMode = weights("fast 60, open 40");
    // Names the set of figures for the open shaker, used in the 40 loops of 100 that the line
    // above gives it. Tropical and organic house use the same set; the other house styles leave
    // the name at its default.
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    clubPump(s, "beat");
    // Must follow clubPump, which has just written the club roles. The gentle ones keep the hand
    // drums from ducking hard under each kick.
    s.wp5.roles = pumpGentle();
    crashRule(s, 18, -1, weights("Crash_Light 60, Crash_Classic 40"));
    // This line and the next repeat what profileStyle gives its styles, so afro house gets the
    // same accents and fill weights as its profile neighbours.
    s.fills.accentCurvePct = accentOffbeat16();
    s.fills.legacyWeights = {24, 10, 12, 18, 4, 8, 16, 8};
    return s;
}

// The percussion is the main voice after the kick: an average of 1.62 slots a loop, and only 8
// loops in 100 without any. The rim stands at 42 in the gains, close enough to the snare's 48 to
// take the backbeat alone.
StyleDef techHouse() {
    StyleDef s = profileStyle("tech_house", "Tech House", {120, 130, 125}, {50, 52, 58},
                              "A tight, dry four-on-the-floor with rim shots and percussion loops over busy "
                              "sixteenth hats; the clap is short and the groove rolls rather than pumps.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 12;
    t.presence = weights("kick 100, backbeat 94, closed_hat 95, open_hat 78, shaker 52, ride 26, crash 14, snap 16");
    // The rim or snap gets 24 of 100, more than twice its share in classic house. The snare family
    // list is half rim shots as well, so the snare and layer modes can give a rim too.
    t.backbeatModes = weights("clap 58, snare 8, clap_snare_layer 10, rim_or_snap 24");
    t.slotCounts = weights("0 8, 1 38, 2 38, 3 16");
    t.slotRoles = weights("low 20, mid 44, high 30, tom 6");
    t.gains = weights("kick 100, clap 54, snare 48, rim 42, closed_hat 28, open_hat 32, shaker 20, low_perc 38, "
                      "mid_perc 34, high_perc 26, tom 32, ride 26, crash 32, snap 40");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 45, Kick_Techno_Light 25, Kick_House_Classic 20, Kick_House_Hefty 10")},
        {"CLAP", weights("Clap_Main 40, Clap_Classic 25, Clap_Reflected 20, Clap_Natural 15")},
        {"SNARE", weights("Snare_Rimshot 50, Snare_Main 50")},
        {"SNAP", weights("Snap 80, Snap_Reverb 20")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 45, Closed_Hat_Grain 30, Closed_Hat_Clean 25")},
        {"OPEN_HAT", weights("Open_Hat_Main 60, Open_Hat_Dark 25, Open_Hat_Clean 15")},
        {"SHAKER", weights("Shaker_Fast 40, Shaker_Shell_Attack_Fast 30, Shaker_Sandy_Attack_Fast 30")},
        {"RIDE", weights("Ride_Main 70, Ride_Smooth 30")},
        {"CRASH", weights("Crash_Main 50, Crash_Light 30, Crash_Classic 20")},
        {"PERC", weights("Perc_Main 45, Perc_Wood 25, Perc_High 20, Perc_Low 10")},
        {"TOM", weights("Tom_EDM 60, Tom_Retro 40")},
    };
    // The shuffled sixteenth leads with 35 of a total of 85, about 41 percent, where classic house
    // leads with eighths. It is this choice that makes the hats busy; the presence of 95 only says
    // how often they play.
    t.rhythmWeights = {
        {"closed_hat",
         weights("sixteenth_shuffled 35, eighth_all 25, gallop 10, offbeat_pickup 10, sparse_ghost 5")},
        {"open_hat", weights("offbeat4 70, offbeat_variation 15, offbeat_pickup 15")},
        {"shaker", weights("shuffled_sixteenth 40, dynamic_sixteenth 30, accent_offbeat 20, straight_eighth 10")},
    };
    t.backbeatFillPct = 16;
    t.clapTrapShortFillWeight = 6;
    t.snareShortTrapFillWeight = 4;
    t.regularBackbeatFillWeight = 18;
    t.tambReverbOverlayPct = 4;
    s.wp2.earCandy = {ear("cowbell_main", 8), ear("glass", 8), ear("clave", 6), ear("mid_sweet", 8)};
    s.wp2.rimshotPercPct = 12;
    s.wp2.shakerMode = weights("fast 80, open 20");
    // Dry machine percussion: the tech-house percussion loop.
    s.wp2.slots = {
        {"low", weights("Perc_Low_Main 80, Perc_Low_Organic 20")},
        {"mid", weights("Perc_Main 60, Perc_Wood 30, Perc_Mids_Sweet 10")},
        {"high", weights("Perc_High_Main 70, Perc_High_Tamb 30")},
        {"tom", weights("Tom_EDM 70, Tom_Retro 30")},
    };
    // The first style that uses both extras: 12 for the hats, which also drops the kit character,
    // and 10 for the reverse clap.
    clubPump(s, "beat", 12, 10);
    // Set after profileStyle like the rest, and only this member; assigning a braced list to wp3
    // here would reset what makeStyle put in the others.
    s.wp3.p4 = 22;
    s.fills.ghostDensityPct = 5;
    return s;
}

// The sway comes from the shaker (presence 72) and the percussion, while the closed hat drops to
// 70 and the open hat to 55. It is the slowest of the profile styles, at 100 to 115 BPM, which
// leaves room for that many hand sounds.
StyleDef tropicalHouse() {
    StyleDef s = profileStyle("tropical_house", "Tropical House", {100, 115, 110}, {35, 52, 58},
                              "A relaxed four-on-the-floor at a slower tempo; snaps and tropical claps on the "
                              "backbeat, open shakers and light hand percussion give the sunny sway.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 6;
    t.presence = weights("kick 100, backbeat 96, closed_hat 70, open_hat 55, shaker 72, ride 8, crash 14, snap 36");
    t.backbeatModes = weights("clap 42, snare 8, clap_snare_layer 10, rim_or_snap 40");
    // One of the two profile styles that reach four slots; garage house is the other. The weights
    // average 1.9 slots a loop, the highest in this file, and only 5 loops in 100 have none.
    t.slotCounts = weights("0 5, 1 30, 2 40, 3 20, 4 5");
    t.slotRoles = weights("low 20, mid 40, high 34, tom 6");
    t.gains = weights("kick 100, clap 54, snare 44, rim 36, closed_hat 22, open_hat 28, shaker 26, low_perc 36, "
                      "mid_perc 32, high_perc 26, tom 30, ride 20, crash 28, snap 48");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Deep 50, Kick_House_Classic 30, Kick_Downtempo 20")},
        {"CLAP", weights("Clap_Tropical 60, Clap_Natural 25, Clap_Classic 15")},
        {"SNARE", weights("Snare_Main 60, Snare_Rimshot 40")},
        {"SNAP", weights("Snap 45, Snap_Reverb 55")},
        {"CLOSED_HAT", weights("Closed_Hat_Clean 50, Closed_Hat_Tamb 30, Closed_Hat_Main 20")},
        {"OPEN_HAT", weights("Open_Hat_Clean 70, Open_Hat_Main 30")},
        {"SHAKER", weights("Shaker_Open 30, Shaker_Sandy_Soft_Open 30, Shaker_Shell_Soft 25, Shaker_Shell_Attack_Open 15")},
        {"RIDE", weights("Ride_Smooth 100")},
        {"CRASH", weights("Crash_Light 70, Crash_Classic 30")},
        {"PERC", weights("Perc_Wood 35, Perc_High 30, Perc_Main 20, Perc_Low 15")},
        {"TOM", weights("Tom_Acoustic 60, Tom_EDM 40")},
    };
    // The closed hat's weights add up to 70, so the 3-3-2 with 35 takes half. Its accents fall 3,
    // 3 and 2 sixteenths apart, so that only the first and the fourth of the six hits in a bar
    // meet a kick.
    t.rhythmWeights = {
        // The 3-3-2 of Caribbean pop under the straight kick: the tropical lilt.
        {"closed_hat", weights("tresillo_332 35, eighth_all 20, sparse_ghost 15")},
        {"open_hat", weights("offbeat4 55, offbeat2 35, late_offbeat 10")},
        {"shaker", weights("straight_eighth 35, shuffled_sixteenth 25, accent_offbeat 20, sparse_textural 20")},
    };
    t.backbeatFillPct = 10;
    t.clapTrapShortFillWeight = 2;
    t.snareShortTrapFillWeight = 2;
    t.regularBackbeatFillWeight = 20;
    t.tambReverbOverlayPct = 12;
    s.wp2.backbeat.given = true;
    // Kept equal to the backbeat figure in t.presence, so 4 loops in 100 have no backbeat
    // whichever table is read.
    s.wp2.backbeat.presence = 96;
    s.wp2.backbeat.modes = weights("clap 50, snap 40, snare 10");
    // With the clap at 50 and a snap layer in 35 of 100 clap loops, the snap joins in about 17.5
    // loops of 100. Together with the 40 where it leads, a snap is in the backbeat more often than
    // not, about 57.5 of 100.
    s.wp2.backbeat.layerIfClap = weights("none 55, snap 35, snare 10");
    // A little under the 48 that t.gains gives a snap playing alone, so the layered one stays
    // behind the clap at 54.
    s.wp2.backbeat.snapLayerGain = 45;
    s.wp2.earCandy = {ear("glass", 10), ear("high_bell", 10), ear("mid_sweet", 10)};
    // The only profile style that prefers the open shaker, 70 to 30. The open sound rings longer,
    // which is why the line below also picks figures made for it.
    s.wp2.shakerMode = weights("fast 30, open 70");
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    // Marimba-sweet mids, organic hand percussion and tambourines: the sunny sway.
    s.wp2.slots = {
        {"low", weights("Perc_Low_Organic 70, Perc_Low_Main 30")},
        {"mid", weights("Perc_Mids_Sweet 45, Perc_Wood_Organic 30, Perc_Wood 25")},
        {"high", weights("Perc_High_Organic 45, Perc_High_Tamb 35, Perc_High_Main 20")},
        {"tom", weights("Tom_Acoustic 70, Tom_EDM 30")},
    };
    clubPump(s, "kick");
    // Overrides the club roles just set; the mode "kick" stays. Moving this line above clubPump
    // would bring the club pump back.
    s.wp5.roles = pumpGentle();
    s.wp3.p4 = 16;
    return s;
}

// The hip-hop side is in the sounds and the fills, not in the rhythm: the kick still marks four to
// the bar, and no hat figure has trap rolls.
StyleDef gHouse() {
    StyleDef s = profileStyle("g_house_slow_car", "G-House / Slow Car House", {108, 120, 114}, {60, 53, 60},
                              "Hip-hop kicks and claps on a slow four-on-the-floor, swung closed hats and a "
                              "rolling open hat; the gangster swagger of G-house slowed to a cruise.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 14;
    t.presence = weights("kick 100, backbeat 98, closed_hat 92, open_hat 52, shaker 40, ride 8, crash 12, snap 26");
    t.backbeatModes = weights("clap 55, snare 20, clap_snare_layer 15, rim_or_snap 10");
    t.slotCounts = weights("0 25, 1 45, 2 25, 3 5");
    t.slotRoles = weights("low 15, mid 45, high 30, tom 10");
    t.gains = weights("kick 100, clap 60, snare 56, rim 36, closed_hat 28, open_hat 30, shaker 18, low_perc 34, "
                      "mid_perc 30, high_perc 24, tom 34, ride 20, crash 30, snap 46");
    // The hip-hop kick has 20 of 100 here, but hip-hop and trap claps make up 80 of the clap list
    // (35, 30 and 15). So the clap gives the style away in most loops, while the kick keeps its
    // house weight.
    t.familyWeights = {
        {"KICK", weights("Kick_House_Hefty 50, Kick_House_Modern 30, Kick_HH_Classic 20")},
        {"CLAP", weights("Clap_HH_Modern 35, Clap_HH_Classic 30, Clap_Main 20, Clap_Trap_Main 15")},
        {"SNARE", weights("Snare_Main 70, Snare_Heavy 30")},
        {"SNAP", weights("Snap 80, Snap_Reverb 20")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 60, Closed_Hat_Grain 40")},
        {"OPEN_HAT", weights("Open_Hat_Main 60, Open_Hat_Dark 40")},
        {"SHAKER", weights("Shaker_Fast 60, Shaker_Shell_Attack_Fast 40")},
        {"RIDE", weights("Ride_Main 100")},
        {"CRASH", weights("Crash_Main 60, Crash_Classic 40")},
        {"PERC", weights("Perc_Main 50, Perc_High 30, Perc_Low 20")},
        {"TOM", weights("Tom_EDM 60, Tom_Retro 40")},
    };
    t.rhythmWeights = {
        {"closed_hat", weights("sixteenth_shuffled 35, eighth_all 30, gallop 15, offbeat_pickup 20")},
        {"open_hat", weights("offbeat4 65, offbeat_pickup 25, offbeat2 10")},
        {"shaker", weights("shuffled_sixteenth 50, straight_eighth 30, accent_offbeat 20")},
    };
    t.backbeatFillPct = 22;
    // Together with the next two lines this favours trap sounds in backbeat fills: 12 and 10
    // against 14, so 22 of 36, about 61 percent. In classic house it is 13 of 31.
    t.clapTrapShortFillWeight = 12;
    t.snareShortTrapFillWeight = 10;
    t.regularBackbeatFillWeight = 14;
    t.tambReverbOverlayPct = 0;
    // Replaces the default list, so the main cowbell gives way to the one that phonk uses.
    s.wp2.earCandy = {ear("cowbell_phonk", 6), ear("glass", 4)};
    s.wp2.shakerMode = weights("fast 85, open 15");
    clubPump(s, "beat");
    s.wp3.p4 = 18;
    return s;
}

// The shuffle is built from several tables at once: the hat and shaker figures, the rim percussion
// and the swung accent curve at the end. Changing only one of them leaves the others pulling the
// old way.
StyleDef garageHouse() {
    StyleDef s = profileStyle("garage_house_4x4_ukg", "Garage House / 4x4 UKG", {122, 134, 128}, {95, 54, 62},
                              "Four-on-the-floor with the UK garage shuffle: heavily swung sixteenth hats and "
                              "rims, snare-and-clap layers on two and four, skipping open hats.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 14;
    t.presence = weights("kick 100, backbeat 98, closed_hat 95, open_hat 76, shaker 46, ride 14, crash 16, snap 20");
    // The clap and snare sound together in 25 loops of 100, as often as the snare alone. The
    // clap's 35 is the lowest of the profile styles, so no single voice owns the backbeat.
    t.backbeatModes = weights("clap 35, snare 25, clap_snare_layer 25, rim_or_snap 15");
    t.slotCounts = weights("0 10, 1 35, 2 35, 3 15, 4 5");
    t.slotRoles = weights("low 12, mid 48, high 34, tom 6");
    t.gains = weights("kick 100, clap 56, snare 56, rim 42, closed_hat 28, open_hat 34, shaker 20, low_perc 34, "
                      "mid_perc 34, high_perc 26, tom 30, ride 24, crash 32, snap 42");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 40, Kick_House_Classic 35, Kick_House_Hefty 25")},
        {"CLAP", weights("Clap_Main 40, Clap_Classic 30, Clap_Reflected 30")},
        {"SNARE", weights("Snare_Main 60, Snare_Rimshot 40")},
        {"SNAP", weights("Snap 70, Snap_Reverb 30")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 50, Closed_Hat_Clean 30, Closed_Hat_Grain 20")},
        {"OPEN_HAT", weights("Open_Hat_Main 70, Open_Hat_Clean 30")},
        {"SHAKER", weights("Shaker_Fast 45, Shaker_Shell_Soft 35, Shaker_Shell_Attack_Fast 20")},
        {"RIDE", weights("Ride_Main 60, Ride_Smooth 40")},
        {"CRASH", weights("Crash_Classic 50, Crash_Main 50")},
        {"PERC", weights("Perc_Main 40, Perc_High 30, Perc_Wood 20, Perc_Low 10")},
        {"TOM", weights("Tom_EDM 50, Tom_Retro 50")},
    };
    // Only 10 of the closed hat's 100 go to plain eighths; the shuffle, the pickup and the gallop
    // share 80. The open hat keeps 55 on the four off-beats so that the bar still reads as house.
    t.rhythmWeights = {
        {"closed_hat", weights("sixteenth_shuffled 35, offbeat_pickup 25, gallop 20, eighth_all 10, sparse_ghost 10")},
        {"open_hat", weights("offbeat4 55, offbeat_pickup 25, late_offbeat 15, offbeat_variation 5")},
        {"shaker", weights("shuffled_sixteenth 55, dynamic_sixteenth 25, accent_offbeat 20")},
    };
    t.backbeatFillPct = 20;
    t.clapTrapShortFillWeight = 4;
    t.snareShortTrapFillWeight = 4;
    t.regularBackbeatFillWeight = 22;
    t.tambReverbOverlayPct = 4;
    // Gives kick and snare garage sounds that do not appear in t.familyWeights. The other voices
    // have no entry here. Keep both tables in step when the character of the kick changes.
    s.wp2.families = {
        {"KICK", weights("Kick_Garage_Main 45, Kick_House_Modern 25, Kick_House_Classic 20, Kick_Garage_Future 10")},
        {"SNARE", weights("Snare_Garage 40, Snare_Dance_Main 35, Snare_Rimshot 25")},
    };
    s.wp2.earCandy = {ear("glass", 6), ear("clave", 6), ear("mid_sweet", 8)};
    s.wp2.rimshotPercPct = 20;
    s.wp2.shakerMode = weights("fast 75, open 25");
    clubPump(s, "beat", 14);
    // All members at once, by position, in the same layout as classic house; the empty braces in
    // the fifth place give no crash weights, where organic house and speed garage name some.
    s.wp3 = {26, 14, 25, true, {}, 30, false};
    // Takes the place of the off-beat curve from profileStyle, because here the accents have to
    // follow the swung sixteenths and not only the "and".
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 10;
    return s;
}

// Kick, clap and snare do the work: percussion is absent in 40 loops of 100, and the average of
// 0.75 slots is the lowest of the profile styles.
StyleDef electroHouse() {
    StyleDef s = profileStyle("electro_house", "Electro House", {122, 132, 128}, {15, 51, 55},
                              "A hard, straight four-on-the-floor with a layered clap and snare on two and four, "
                              "driving off-beat hats and big crashes; almost no swing.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 18;
    t.presence = weights("kick 100, backbeat 100, closed_hat 90, open_hat 84, shaker 24, ride 10, crash 36, snap 6");
    // The 0 shuts out the rim or snap and keeps the backbeat heavy. Layered clap and snare have
    // 30, the largest share for that mode in this file.
    t.backbeatModes = weights("clap 58, snare 12, clap_snare_layer 30, rim_or_snap 0");
    // The 0 for three slots says outright that two is the limit; with 40, 45 and 15 the list still
    // adds up to 100.
    t.slotCounts = weights("0 40, 1 45, 2 15, 3 0");
    t.slotRoles = weights("low 10, mid 40, high 35, tom 15");
    t.gains = weights("kick 100, clap 62, snare 58, rim 34, closed_hat 26, open_hat 38, shaker 18, low_perc 32, "
                      "mid_perc 30, high_perc 24, tom 40, ride 22, crash 42, snap 38");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 45, Kick_House_Hefty 30, Kick_Techno_Modern 25")},
        {"CLAP", weights("Clap_Heavy 40, Clap_Main 35, Clap_Reflected 25")},
        {"SNARE", weights("Snare_Main 60, Snare_Heavy 40")},
        {"SNAP", weights("Snap 100")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 70, Closed_Hat_Clean 30")},
        {"OPEN_HAT", weights("Open_Hat_Main 80, Open_Hat_Clean 20")},
        {"SHAKER", weights("Shaker_Fast 70, Shaker_Sandy_Attack_Fast 30")},
        {"RIDE", weights("Ride_Main 100")},
        {"CRASH", weights("Crash_Main 60, Crash_Classic 40")},
        {"PERC", weights("Perc_Main 50, Perc_High 40, Perc_Low 10")},
        {"TOM", weights("Tom_EDM 100")},
    };
    t.rhythmWeights = {
        {"closed_hat", weights("eighth_all 45, sixteenth_shuffled 30, offbeat_pickup 10")},
        {"open_hat", weights("offbeat4 85, offbeat_pickup 15")},
        {"shaker", weights("straight_eighth 40, dynamic_sixteenth 40, accent_offbeat 20")},
    };
    t.backbeatFillPct = 24;
    t.clapTrapShortFillWeight = 8;
    t.snareShortTrapFillWeight = 10;
    t.regularBackbeatFillWeight = 20;
    t.tambReverbOverlayPct = 0;
    s.wp2.earCandy = {ear("cowbell_main", 6), ear("glass", 4)};
    // No clap on every kick: the snare layered under the clap would lose every hit to it.
    s.wp2.clapOnKickPct = 0;
    s.wp2.shakerMode = weights("fast 90, open 10");
    // The 20 is the highest reverse clap in this file, shared with big room. The 10 for the hats
    // clears the kit character as a side effect.
    clubPump(s, "kick", 10, 20);
    // After clubPump, or the club roles would win. Bass house and big room take the same hard
    // roles.
    s.wp5.roles = pumpHard();
    // Differs from the swing passed to profileStyle only in its first number, 17 against 15.
    // Anyone who changes the swing of this style has to look at both places.
    s.swingOverride = {17, 51, 55};
    s.wp3.p4 = 34;
    // Puts the weight on the beat instead of the "and", in line with a straight, driving groove.
    // Big room uses the same curve.
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

// The lift comes from the top: a ride at presence 36, the highest of the profile styles, and a
// crash at 30 with a gain of 40.
StyleDef progressiveHouse() {
    StyleDef s = profileStyle("progressive_house", "Progressive House", {120, 132, 126}, {10, 51, 54},
                              "A steady, rolling four-on-the-floor that builds slowly: clap on two and four, "
                              "off-beat open hats, a ride that comes in for the lift, long crashes.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 10;
    t.presence = weights("kick 100, backbeat 96, closed_hat 90, open_hat 80, shaker 46, ride 36, crash 30, snap 8");
    t.backbeatModes = weights("clap 55, snare 15, clap_snare_layer 25, rim_or_snap 5");
    t.slotCounts = weights("0 25, 1 45, 2 25, 3 5");
    t.slotRoles = weights("low 15, mid 40, high 35, tom 10");
    t.gains = weights("kick 100, clap 56, snare 52, rim 34, closed_hat 25, open_hat 34, shaker 20, low_perc 34, "
                      "mid_perc 30, high_perc 24, tom 34, ride 28, crash 40, snap 38");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 50, Kick_House_Classic 30, Kick_Trance_Modern 20")},
        {"CLAP", weights("Clap_Main 45, Clap_Reflected 30, Clap_Classic 25")},
        {"SNARE", weights("Snare_Main 80, Snare_Heavy 20")},
        {"SNAP", weights("Snap_Reverb 60, Snap 40")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 50, Closed_Hat_Clean 50")},
        {"OPEN_HAT", weights("Open_Hat_Main 70, Open_Hat_Clean 30")},
        {"SHAKER", weights("Shaker_Fast 50, Shaker_Shell_Soft 30, Shaker_Open 20")},
        {"RIDE", weights("Ride_Main 70, Ride_Smooth 30")},
        {"CRASH", weights("Crash_Main 50, Crash_Classic 30, Crash_Light 20")},
        {"PERC", weights("Perc_High 40, Perc_Main 40, Perc_Low 20")},
        {"TOM", weights("Tom_EDM 70, Tom_Acoustic 30")},
    };
    t.rhythmWeights = {
        {"closed_hat", weights("eighth_all 40, sixteenth_shuffled 20, sparse_ghost 10")},
        {"open_hat", weights("offbeat4 80, offbeat_variation 20")},
        {"shaker", weights("dynamic_sixteenth 45, straight_eighth 35, shuffled_sixteenth 20")},
    };
    t.backbeatFillPct = 16;
    t.clapTrapShortFillWeight = 2;
    t.snareShortTrapFillWeight = 6;
    t.regularBackbeatFillWeight = 22;
    t.tambReverbOverlayPct = 2;
    s.wp2.backbeat.given = true;
    s.wp2.backbeat.presence = 96;
    // Unlike slap or tropical house, the layer is a mode of its own here, with 25 of 100, so clap
    // and snare can meet in three ways: by this mode or by either of the two layer settings below.
    s.wp2.backbeat.modes = weights("clap 60, clap_snare_layer 25, snare 15");
    // Adds a snare in 30 of 100 clap loops, which is 18 of all 100. With the 25 from the layer
    // mode, the two sound together in at least 43.
    s.wp2.backbeat.layerIfClap = weights("none 65, snare 30, snap 5");
    // The reverse case: a clap under the snare. With the snare mode at 15, it comes to about 3
    // loops in 100.
    s.wp2.backbeat.clapLayerIfSnare = 20;
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 6)};
    s.wp2.shakerMode = weights("fast 70, open 30");
    clubPump(s, "kick", 8, 12);
    s.wp3.p4 = 32;
    // Eleven weights by position, as in trap, adding up to 112. The first has 26, about 23 percent
    // of the total, where trap gives it 6. Trap's hat roll, the last place, is down to 6.
    s.fills.weights = fillWeights("26 8 20 14 3 8 16 4 4 3 6");
    return s;
}

// Close to slap house in its gaps, with the same slot counts averaging one, but heavier in sound:
// half of the snare weight is on the heavy family, and the pump is hard.
StyleDef bassHouse() {
    StyleDef s = profileStyle("bass_house", "Bass House", {120, 130, 126}, {25, 52, 56},
                              "A heavy four-on-the-floor with a fat clap, sparse hats and off-beat open hats that "
                              "leave room for the growling bass; fills stutter and drop the kick.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 16;
    t.presence = weights("kick 100, backbeat 100, closed_hat 85, open_hat 78, shaker 30, ride 6, crash 22, snap 14");
    t.backbeatModes = weights("clap 65, snare 10, clap_snare_layer 20, rim_or_snap 5");
    t.slotCounts = weights("0 30, 1 45, 2 20, 3 5");
    t.slotRoles = weights("low 10, mid 45, high 35, tom 10");
    t.gains = weights("kick 100, clap 62, snare 56, rim 36, closed_hat 26, open_hat 34, shaker 18, low_perc 32, "
                      "mid_perc 32, high_perc 24, tom 34, ride 20, crash 36, snap 42");
    // The dub clap leads with 40 and the two heavier claps share the rest evenly, so no light clap
    // can come up. Keep that in mind when adding a family: it would take weight from this trio.
    t.familyWeights = {
        {"KICK", weights("Kick_House_Modern 40, Kick_House_Hefty 25, Kick_Techno_Modern 25, Kick_House_Dance 10")},
        {"CLAP", weights("Clap_Dub_Bass 40, Clap_Heavy 30, Clap_Main 30")},
        {"SNARE", weights("Snare_Heavy 50, Snare_Main 50")},
        {"SNAP", weights("Snap 100")},
        {"CLOSED_HAT", weights("Closed_Hat_Main 60, Closed_Hat_Grain 40")},
        {"OPEN_HAT", weights("Open_Hat_Main 60, Open_Hat_Dark 40")},
        {"SHAKER", weights("Shaker_Fast 70, Shaker_Shell_Attack_Fast 30")},
        {"RIDE", weights("Ride_Main 100")},
        {"CRASH", weights("Crash_Main 70, Crash_Classic 30")},
        {"PERC", weights("Perc_Main 50, Perc_High 30, Perc_Low 20")},
        {"TOM", weights("Tom_EDM 100")},
    };
    // The closed hat's weights add up to 60, so eighths take half and the sparse figure a sixth.
    // The open hat has only off-beat figures, which is what keeps the space on the beat free for
    // kick and bass.
    t.rhythmWeights = {
        {"closed_hat", weights("eighth_all 30, sixteenth_shuffled 20, sparse_ghost 10")},
        {"open_hat", weights("offbeat4 80, offbeat_pickup 20")},
        {"shaker", weights("straight_eighth 50, accent_offbeat 30, dynamic_sixteenth 20")},
    };
    t.backbeatFillPct = 22;
    t.clapTrapShortFillWeight = 10;
    t.snareShortTrapFillWeight = 8;
    t.regularBackbeatFillWeight = 16;
    t.tambReverbOverlayPct = 0;
    s.wp2.earCandy = {ear("cowbell_main", 5), ear("glass", 5)};
    // No clap on every kick: the snare layered under the clap would lose every hit to it.
    s.wp2.clapOnKickPct = 0;
    s.wp2.shakerMode = weights("fast 90, open 10");
    // No hats value, so the kit character stays, and a reverse clap of 15 as in slap house.
    clubPump(s, "kick", 0, 15);
    s.wp5.roles = pumpHard();
    s.wp3.p4 = 26;
    // Adds up to 106. The fourth and sixth places carry 22 and 16, where progressive house has 14
    // and 8, so the two styles fill their breaks differently even when the rest of the loop is
    // alike.
    s.fills.weights = fillWeights("16 6 10 22 6 16 12 4 6 2 6");
    return s;
}

// The levels are the point here: the clap is at 50 and the snare at 46, lower than in most of the
// profile styles, so that the beat stays under the melody.
StyleDef melodicHouse() {
    StyleDef s = profileStyle("melodic_house", "Melodic House", {115, 125, 120}, {20, 51, 55},
                              "A warm, unhurried four-on-the-floor with a soft clap or snap, gentle sixteenth "
                              "shakers and a ride that swells with the melody; percussion stays in the background.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 8;
    t.presence = weights("kick 100, backbeat 92, closed_hat 84, open_hat 62, shaker 56, ride 26, crash 20, snap 14");
    t.backbeatModes = weights("clap 55, snare 15, clap_snare_layer 10, rim_or_snap 20");
    t.slotCounts = weights("0 20, 1 50, 2 25, 3 5");
    t.slotRoles = weights("low 25, mid 35, high 30, tom 10");
    t.gains = weights("kick 100, clap 50, snare 46, rim 36, closed_hat 23, open_hat 28, shaker 20, low_perc 34, "
                      "mid_perc 28, high_perc 22, tom 30, ride 26, crash 32, snap 40");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Deep 45, Kick_House_Modern 35, Kick_Downtempo 20")},
        {"CLAP", weights("Clap_Reflected 40, Clap_Natural 35, Clap_Main 25")},
        {"SNARE", weights("Snare_Main 70, Snare_Rimshot 30")},
        {"SNAP", weights("Snap_Reverb 70, Snap 30")},
        {"CLOSED_HAT", weights("Closed_Hat_Clean 50, Closed_Hat_Main 50")},
        {"OPEN_HAT", weights("Open_Hat_Clean 60, Open_Hat_Main 40")},
        {"SHAKER", weights("Shaker_Shell_Soft 50, Shaker_Sandy_Soft_Open 30, Shaker_Fast 20")},
        {"RIDE", weights("Ride_Smooth 70, Ride_Main 30")},
        {"CRASH", weights("Crash_Light 50, Crash_Main 50")},
        {"PERC", weights("Perc_Wood 35, Perc_Main 30, Perc_High 20, Perc_Low 15")},
        {"TOM", weights("Tom_Acoustic 60, Tom_EDM 40")},
    };
    // No shuffled figure for the closed hat, only eighths and a sparse ghost in nearly equal parts
    // (35 and 30). The sixteenths are left to the shaker, which keeps the two from crowding each
    // other.
    t.rhythmWeights = {
        {"closed_hat", weights("eighth_all 35, sparse_ghost 30")},
        {"open_hat", weights("offbeat4 70, offbeat2 30")},
        {"shaker", weights("dynamic_sixteenth 40, shuffled_sixteenth 30, sparse_textural 30")},
    };
    t.backbeatFillPct = 10;
    // A weight of 0 removes the short trap clap from the backbeat fills altogether. The trap snare
    // keeps 2 of 22, about 9 percent.
    t.clapTrapShortFillWeight = 0;
    t.snareShortTrapFillWeight = 2;
    t.regularBackbeatFillWeight = 20;
    t.tambReverbOverlayPct = 8;
    s.wp2.backbeat.given = true;
    s.wp2.backbeat.presence = 92;
    // The snap leads in 25 loops of 100 and, by the line below, joins the clap in 30 of each 100
    // clap loops, another 16.5. So a snap is heard in the backbeat in about 41.5 of 100.
    s.wp2.backbeat.modes = weights("clap 55, snap 25, snare 20");
    s.wp2.backbeat.layerIfClap = weights("none 60, snap 30, snare 10");
    s.wp2.earCandy = {ear("glass", 8), ear("high_bell", 8), ear("mid_sweet", 8)};
    s.wp2.shakerMode = weights("fast 60, open 40");
    clubPump(s, "kick", 0, 8);
    // Replaces the club roles, so the ride and the shakers dip only lightly at each kick. The
    // reverse clap of 8 from the line above is untouched by this.
    s.wp5.roles = pumpGentle();
    s.wp3.p4 = 24;
    return s;
}

StyleDef organicHouse() {
    StyleDef s = makeStyle(Family::House, "organic_house", "Organic House", {110, 124, 118}, {40, 52, 58},
                           "A soft four-on-the-floor wrapped in hand drums, wooden percussion and open shakers "
                           "swaying on the off-beats; the backbeat is often a rim or snap and the hats are barely "
                           "there.");
    // The clap is drawn first, in 40 loops of 100; the rim then takes 80 of 100 among the rest, or
    // 48, which leaves about 12 with neither. Hits in a shaker figure are never closer than two
    // sixteenths: "..6..5.6" has gaps of 3 and 2. At 118 BPM that is about 254 ms for an open
    // sound to ring, and a new figure with neighbouring digits would break this. The kick plays at
    // 8 and gain 95, a step softer than in the other styles.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Deep 45, Kick_House_Afro 35, Kick_Downtempo 20")
            .fam3("Kick_House_Deep 40, Kick_House_Afro 35, Kick_Downtempo 25")
            .gainPct(95).straight().fixedRhythm()
            .pat("four", 5, "8...8...8...8...")
            .pat("four+pickup", 1, "8...8...8...8..5"),
        // The backbeat is a clap, or a rim when the clap gives way; a snap joins it at times.
        part("clap", "clap", "CLAP")
            .pres(40).fam("Clap_Natural 60, Clap_Tropical 20, Clap_Reflected 20")
            .gainPct(46).straight()
            .pat("2-4", 1, "....8.......8..."),
        part("rim", "rim", "SNARE")
            .pres(80).fam("Snare_Rimshot 100").fam3("Snare_Rimshot_Acoustic 60, Snare_Rimshot 40")
            .gainPct(40).straight().fixedRhythm().excl("clap")
            .pat("2-4", 2, "....7.......7...")
            .pat("2-4+click", 1, "....7.....5.7..."),
        part("snap", "snap", "SNAP")
            .pres(20).fam("Snap_Reverb 60, Snap 40")
            .gainPct(40).straight()
            .pat("2-4", 1, "....7.......7..."),
        // Open shakers sway on the off-beats; every figure keeps the open shaker's spacing, so they
        // play as written on long sounds too.
        part("shaker", "shaker", "SHAKER")
            .pres(88).fam("Shaker_Sandy_Soft_Open 30, Shaker_Shell_Soft 30, Shaker_Shell_Attack_Open 20, Shaker_Open 20")
            .fam3("Shaker_Sandy_Soft_Open 30, Shaker_Shell_Soft_Open 30, Shaker_Shell_Attack_Open 20, Shaker_Open 20")
            .gainPct(26).fixedRhythm()
            .pat("sway", 3, "..6..5.6..6..5.6")
            .pat("offbeat", 2, "..6...6...6...6.")
            .pat("3-3-2", 2, "6..5..5.6..5..5."),
        part("conga", "perc_low", "PERC")
            .pres(90).fam("Perc_Low 70, Perc_Wood 30").fam3("Perc_Low_Organic 70, Perc_Low_Main 30")
            .gainPct(42).fixedRhythm()
            .pat("pulse", 3, "......7.....7.6.")
            .pat("answer", 2, "......7.....7.6.", "..5...7...6.7.6."),
        part("wood", "perc_mid", "PERC")
            .pres(70).fam("Perc_Wood 60, Perc_Main 40")
            .fam3("Perc_Wood_Organic 45, Perc_Wood_World 20, Perc_Wood 20, Perc_Main 15")
            .gainPct(36).fixedRhythm()
            .pat("knock", 2, "...5......5..5..")
            .pat("tick", 1, "...5..5....5...."),
        part("tom", "tom", "TOM")
            .pres(30).fam("Tom_Acoustic 100")
            .gainPct(34)
            .pat("floor", 1, "..........6...5."),
        part("tick", "perc_high", "PERC")
            .pres(30).fam("Perc_High 60, Perc_Wood 40").fam3("Perc_High_Organic 70, Perc_High_Tamb 30")
            .gainPct(26)
            .pat("tick", 1, "..5...5...5.5..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(52).fam("Closed_Hat_Tamb 40, Closed_Hat_Clean 40, Closed_Hat_Main 20")
            .gainPct(20).fixedRhythm()
            .pat("sparse", 3, "6...5..46...5..4")
            .pat("tresillo", 2, "6..6..6.6..6..6."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(42).fam("Open_Hat_Clean 70, Open_Hat_Dark 30")
            .gainPct(24).straight().fixedRhythm()
            .pat("offbeat2", 2, "......6.......6.")
            .pat("offbeat", 2, "..6...6...6...6."),
        part("ride", "ride", "RIDE")
            .pres(18).fam("Ride_Smooth 100")
            .gainPct(22)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
    };
    s.wp2.earCandy = {ear("high_bell", 10), ear("clave", 8), ear("mid_sweet", 10)};
    // Leans to the open shaker, 65 to 35. The hand-written shaker figures above and the named set
    // below both have to suit a long sound for this to work.
    s.wp2.shakerMode = weights("fast 35, open 65");
    s.wp2.shakerOpenPatterns = "open_afro_organic";
    clubPump(s, "beat");
    // Same order as in afro house: the helper first, then the gentle roles over its club ones.
    s.wp5.roles = pumpGentle();
    // The fifth member holds the crash families, here one light crash with all the weight. Afro
    // house gives its crash list through crashRule instead, which this style does not call.
    s.wp3 = {20, 12, 20, true, weights("Crash_Light 100"), 30, false};
    s.fills.accentCurvePct = accentOffbeat16();
    // Carried over from profileStyle by hand, since this style is built with makeStyle; the line
    // before is the same case.
    s.fills.legacyWeights = {24, 10, 12, 18, 4, 8, 16, 8};
    return s;
}

// Sits between deep and tech house: the deep kick leads with 40, two tighter kicks follow with 30
// each, and the slot counts are those of classic house.
StyleDef deepTech() {
    StyleDef s = profileStyle("deep_tech", "Deep Tech", {120, 128, 124}, {45, 52, 58},
                              "A dry, deep four-on-the-floor where a rim shot or snap often replaces the clap; "
                              "sixteenth shakers and hats roll with swing, percussion clicks in the gaps.");
    ProfileTables& t = s.tables;
    t.kickFillPct = 10;
    t.presence = weights("kick 100, backbeat 92, closed_hat 90, open_hat 66, shaker 56, ride 20, crash 10, snap 16");
    // The rim or snap has 40 of 100, close behind the clap's 48. In the modes that use the snare
    // voice, 65 of 100 sounds are rim shots as well, so a full snare is rare in this style.
    t.backbeatModes = weights("clap 48, snare 5, clap_snare_layer 7, rim_or_snap 40");
    t.slotCounts = weights("0 10, 1 45, 2 35, 3 10");
    t.slotRoles = weights("low 20, mid 46, high 28, tom 6");
    t.gains = weights("kick 100, clap 50, snare 44, rim 42, closed_hat 25, open_hat 28, shaker 21, low_perc 36, "
                      "mid_perc 32, high_perc 24, tom 30, ride 24, crash 28, snap 40");
    t.familyWeights = {
        {"KICK", weights("Kick_House_Deep 40, Kick_Techno_Light 30, Kick_House_Modern 30")},
        {"CLAP", weights("Clap_Classic 35, Clap_Natural 35, Clap_Main 30")},
        {"SNARE", weights("Snare_Rimshot 65, Snare_Main 35")},
        {"SNAP", weights("Snap 70, Snap_Reverb 30")},
        {"CLOSED_HAT", weights("Closed_Hat_Grain 40, Closed_Hat_Main 40, Closed_Hat_Clean 20")},
        {"OPEN_HAT", weights("Open_Hat_Dark 40, Open_Hat_Main 40, Open_Hat_Clean 20")},
        {"SHAKER", weights("Shaker_Shell_Soft 40, Shaker_Fast 35, Shaker_Sandy_Attack_Fast 25")},
        {"RIDE", weights("Ride_Main 60, Ride_Smooth 40")},
        {"CRASH", weights("Crash_Light 60, Crash_Classic 40")},
        {"PERC", weights("Perc_Main 40, Perc_Wood 30, Perc_Low 20, Perc_High 10")},
        {"TOM", weights("Tom_Retro 60, Tom_EDM 40")},
    };
    // The closed hat shares its weight between a shuffle (35), a sparse ghost (25) and two plainer
    // figures, so the hats may be busy or nearly absent. The shaker keeps the sixteenths going
    // with 80 of 100 on its two sixteenth figures.
    t.rhythmWeights = {
        {"closed_hat", weights("sixteenth_shuffled 35, sparse_ghost 25, eighth_all 20, offbeat_pickup 20")},
        {"open_hat", weights("offbeat4 65, offbeat_variation 20, late_offbeat 15")},
        {"shaker", weights("shuffled_sixteenth 50, dynamic_sixteenth 30, sparse_textural 20")},
    };
    t.backbeatFillPct = 14;
    t.clapTrapShortFillWeight = 2;
    t.snareShortTrapFillWeight = 2;
    t.regularBackbeatFillWeight = 20;
    t.tambReverbOverlayPct = 4;
    s.wp2.earCandy = {ear("cowbell_main", 6), ear("glass", 6), ear("mid_sweet", 10)};
    s.wp2.rimshotPercPct = 18;
    s.wp2.shakerMode = weights("fast 70, open 30");
    clubPump(s, "beat", 10);
    s.wp3.p4 = 20;
    // Swung accents in place of the family's off-beat curve, to match the shuffled hats and
    // shakers.
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 6;
    return s;
}

// Lo-fi house: a dusty kick and a lazy clap under heavily swung hats and shakers.
StyleDef houseLofi() {
    StyleDef s = makeStyle(Family::House, "house_lofi", "Lo-fi House", {116, 124, 120}, {80, 54, 60},
                           "A dusty, saturated four-on-the-floor with a lazy clap on two and four; heavily swung "
                           "hats and shakers and a wooden tick give the tape-worn shuffle.");
    // The clap has no presence call and no other voice can take over the backbeat, so a change to
    // its figures shows in each loop. The closed hat's "..73" rests on the beat, puts its strong
    // hit on the "and" and trails a soft one after it, so it dodges the kick. The pickup in the
    // kick is a light 3 on the "and" of four, far below the 8s.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_LoFi 55, Kick_House_Deep 25, Kick_House_Classic 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 6, "8...8...8...8...")
            .pat("four+pickup", 2, "8...8...8...8.3."),
        part("clap", "clap", "CLAP")
            .fam("Clap_LoFi 60, Clap_Natural 25, Clap_HH_Classic 15")
            .gainPct(48)
            // The lazy clap drags or ghosts. The two share one hit off the beat a bar, so they fit
            // the loop alike and play by weight; a plain backbeat would fit worse and never play.
            // Not fixed: the ghost-note pass gives this clap its ghosts.
            .pat("2-4+drag", 4, "....8......38...")
            .pat("2-4+ghost", 3, "....8.......8.3."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_LoFi 55, Closed_Hat_Grain 30, Closed_Hat_Main 15")
            .gainPct(24).fixedRhythm()
            .pat("offbeat+tick", 4, "..73..73..73..73")
            .pat("dusty16", 3, "3172317231723172")
            .pat("8ths", 2, "4.7.4.7.4.7.4.7."),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(70).fam("Open_Hat_LoFi 70, Open_Hat_Dark 30")
            .gainPct(20)
            .pat("offbeat", 5, "..6...6...6...6.")
            .pat("late", 2, "......6.......6."),
        part("shaker", "shaker", "SHAKER")
            .pres(60).fam("Shaker_Shell_Soft 55, Shaker_Sandy_Soft_Open 25, Shaker_Fast 20")
            .gainPct(16)
            .pat("16ths", 3, "5253525352535253")
            .pat("8ths", 1, "6.3.6.3.6.3.6.3."),
        part("perc1", "perc_mid", "PERC")
            .pres(45).fam("Perc_Wood 45, Perc_Main 35, Perc_Low 20")
            .gainPct(20).fixedRhythm()
            .pat("tick", 2, "......5.......4.")
            .pat("call", 1, "......5...4....5"),
    };
    // Sets the pump by hand instead of calling clubPump, which would also write the hat and
    // reverse clap fields and bring the club roles. "auto" is the mode that lo-fi hip-hop uses as
    // well, again with the gentle roles.
    s.wp5.mode = "auto";
    s.wp5.roles = pumpGentle();
    s.wp2.earCandy = {ear("glass", 6), ear("mid_sweet", 8)};
    s.wp2.shakerMode = weights("fast 60, open 40");
    crashRule(s, 16, 10, crashLoFi());
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 8;
    return s;
}

// Speed garage: the four-on-the-floor of house under the skipping shuffle of garage rims and hats.
StyleDef speedGarage() {
    StyleDef s = makeStyle(Family::House, "house_speed_garage", "Speed Garage", {125, 140, 132}, {90, 54, 62},
                           "A fast four-on-the-floor with the garage shuffle: swung rim shots on the off-sixteenths, "
                           "skipping closed hats, open hats on the off-beat and a clap on two and four.");
    // The main rim figure, "...5..5....5..4.", stays off all four beats, so it weaves between kick
    // and clap and never doubles them. The kick's "skip" adds a soft 4 on the eighth sixteenth,
    // one step before beat three. The closed hat's "skip" also leaves the beats free and puts a 4
    // before the 7 on the "and" of two and four.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 40, Kick_House_Hefty 30, Kick_House_Classic 30")
            .fam3("Kick_Garage_Main 45, Kick_House_Modern 30, Kick_House_Hefty 25")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 6, "9...9...9...9...")
            .pat("four+skip", 3, "9...9..49...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Main 45, Clap_Classic 30, Clap_Heavy 25")
            // Fixed, so that the ghost-note pass gives its ghosts to the rim shuffle.
            .gainPct(52).fixedRhythm()
            .pat("2-4", 5, "....9.......9...")
            .pat("2-4+shuffle", 2, "....9.......9.4."),
        part("rim", "rim", "SNARE")
            .pres(80).fam("Snare_Rimshot 100").fam3("Snare_Rimshot 70, Snare_Rimshot_808 30")
            .gainPct(30)
            .pat("garage", 3, "...5..5....5..4.")
            .pat("skip", 2, "...5...5...5.5..", "...5..5....5..45"),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 50, Closed_Hat_Clean 30, Closed_Hat_Grain 20")
            .gainPct(26).fixedRhythm()
            .pat("skip", 4, "..7..47...7..47.")
            .pat("16ths", 2, "3273327332733273")
            .pat("8ths", 1, "6.8.6.8.6.8.6.8."),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 70, Open_Hat_Clean 30")
            .gainPct(32)
            .pat("offbeat", 6, "..8...8...8...8.")
            .pat("offbeat+lift", 1, "..8...8...8..58."),
        part("perc1", "perc_high", "PERC")
            .pres(50).fam("Perc_High_Tamb 40, Perc_High 40, Perc_Main 20")
            .gainPct(20)
            .pat("tamb", 2, "..5...5...5..55.")
            .pat("answer", 1, "......5.......5."),
    };
    s.wp2.earCandy = {ear("glass", 6), ear("clave", 6)};
    s.wp2.rimshotPercPct = 15;
    s.wp2.shakerMode = weights("fast 75, open 25");
    // Both extras again, as in tech house; the 12 clears the kit character.
    clubPump(s, "beat", 12, 10);
    // The fifth member names electronic crash sounds, the ones the harder hip-hop styles use. As
    // it assigns the whole struct, any single wp3 member set earlier in this function would be
    // lost, so put such changes after it.
    s.wp3 = {30, 20, 30, true, crashElectronic(), 30, false};
    s.crashCap = 30;
    s.fills.accentCurvePct = accentSwing16();
    s.fills.ghostDensityPct = 8;
    return s;
}

// Big room: the festival four-on-the-floor, a huge clap with a snare, off-beat hats and rides.
StyleDef bigRoom() {
    StyleDef s = makeStyle(Family::House, "house_bigroom", "Big Room", {125, 132, 128}, {5, 50, 52},
                           "A pounding festival four-on-the-floor with a huge clap and snare on two and four, "
                           "driving off-beat hats and ride; straight, loud and built for snare-roll drops.");
    // With the "ticks" figure the parts interlock: the kick takes the four beats, the open hat the
    // four off-beats and the closed hat the eight sixteenths between them, so each of the sixteen
    // steps has exactly one of the three. The snare is a layer at presence 60 and gain 46 under a
    // clap at 56. Its flam is a 5 one sixteenth ahead of beat four.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_BigRoom 100").fam3("Kick_BigRoom 100")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 1, "9...9...9...9..."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Heavy 40, Clap_Main 35, Clap_Reflected 25")
            .gainPct(56).straight().fixedRhythm()
            .pat("2-4", 6, "....9.......9...")
            .pat("2-4+push", 1, "....9.......9..6"),
        part("snare", "snare", "SNARE")
            .pres(60).fam("Snare_Main 70, Snare_Heavy 30")
            .fam3("Snare_Dance_Main 55, Snare_Dance_Tight 30, Snare_Heavy 15")
            .gainPct(46).straight().fixedRhythm()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+flam", 1, "....8......58..."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 60, Closed_Hat_Clean 40")
            .gainPct(26).straight().fixedRhythm()
            // The open hat owns the off-beats; the closed hat ticks around it.
            .pat("ticks", 5, ".5.6.5.6.5.6.5.6")
            .pat("8ths", 2, "5.8.5.8.5.8.5.8."),
        part("ohat", "open_hat", "OPEN_HAT")
            .fam("Open_Hat_Main 100")
            .gainPct(30).straight()
            .pat("offbeat", 1, "..9...9...9...9."),
        part("ride", "ride", "RIDE")
            .pres(35).fam("Ride_Main 100")
            .gainPct(22).straight().fixedRhythm()
            .pat("quarters", 2, "7...7...7...7...")
            .pat("offbeat", 1, "..7...7...7...7.")
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
    };
    // No clap on every kick: over it the two-and-four snare would have nothing left to play.
    s.wp2.earCandy = {};
    s.wp2.clapOnKickPct = 0;
    s.wp2.shakerMode = weights("fast 90, open 10");
    // Bars these kick families from the style wherever they might be offered. The kick part above
    // names one family only, for both libraries.
    s.wp2.forbidden = {"Kick_Hardstyle", "Kick_World_Asian", "Kick_World_African", "Kick_LoFi"};
    clubPump(s, "kick", 0, 20);
    // Hard roles over the club ones from the line before, for the deepest pump.
    s.wp5.roles = pumpHard();
    s.wp3.p4 = 40;
    // Adds up to 109, with 36 in the first place and 22 in the third, so more than half of the
    // weight lies on two kinds of fill. The hat rolls in the last place get 4.
    s.fills.weights = fillWeights("36 6 22 16 2 10 6 2 4 1 4");
    // Three shares that add up to 100; the first is the smallest at 15, so the fills lean to the
    // later two.
    s.fills.intensity = {15, 45, 40};
    s.fills.accentCurvePct = accentDownbeat16();
    return s;
}

// Future house: metallic, snappy backbeat that moves between clap, snare and snap.
StyleDef futureHouse() {
    StyleDef s = makeStyle(Family::House, "future_house", "Future House", {122, 130, 126}, {15, 51, 54},
                           "A bright four-on-the-floor with a snappy backbeat that changes voice between clap, "
                           "snare and snap; off-beat hats and a metallic percussion tick ride over the bass.");
    // The snap's own figure, "..6.......6.....", hits the "and" of one and of three and not the
    // backbeat: it is a colour next to the clap. It gets a second figure below for the loops in
    // which it takes over. The closed hat's figures all put their strongest hit on the "and",
    // apart from the gallop, which shares it with the step after; the kick then keeps the beats.
    s.parts = {
        part("kick", "kick", "KICK")
            .fam("Kick_House_Modern 55, Kick_House_Hefty 25, Kick_Techno_Modern 20")
            .gainPct(100).straight().fixedRhythm()
            .pat("four", 8, "9...9...9...9...")
            .pat("four+ghost", 2, "9...9...9...9.2."),
        part("clap", "clap", "CLAP")
            .fam("Clap_Main 50, Clap_Reflected 30, Clap_Heavy 20")
            .gainPct(54).fixedRhythm()
            .pat("2-4", 5, "....9.......9...")
            .pat("2-4+pickup", 2, "....9.......9..5"),
        part("snare", "snare", "SNARE")
            .pres(45).fam("Snare_Main 80, Snare_Heavy 20").fam3("Snare_Dance_Tight 50, Snare_Dance_Main 50")
            .gainPct(44)
            .pat("2-4", 1, "....8.......8..."),
        part("snap", "snap", "SNAP")
            .fam("Snap 60, Snap_Reverb 40")
            .gainPct(40)
            .pat("offbeat", 1, "..6.......6....."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .fam("Closed_Hat_Main 50, Closed_Hat_Clean 50")
            .gainPct(26).fixedRhythm()
            .pat("offbeat+tick", 4, "..83..83..83..83")
            .pat("e+and", 2, ".38..38..38..38.")
            .pat("gallop", 1, ".388.388.388.388")
            .pat("shuffle", 2, "2.8.2.8.2.8.2.85")
            .pat("16ths", 1, "3737373737373737"),
        part("ohat", "open_hat", "OPEN_HAT")
            .pres(85).fam("Open_Hat_Main 80, Open_Hat_Clean 20")
            .gainPct(30)
            .pat("offbeat", 1, "..8...8...8...8."),
        part("perc1", "perc_high", "PERC")
            .pres(40).fam("Perc_High 60, Perc_Main 40")
            .gainPct(20)
            .pat("metal", 2, "...5...5...5..5.")
            .pat("metal-b", 1, "..5...5...5...55"),
    };
    s.wp2.backbeat.given = true;
    // One voice leads in each loop, the clap in about 60 of 100. The presence is not set here,
    // unlike in slap or tropical house, so it keeps its default.
    s.wp2.backbeat.modes = weights("clap 60, snare 25, snap 15");
    // Ties each mode to a part in the list above. All three exist there already, so this style
    // needs no added parts, unlike boom bap, whose clap and rim come from a helper.
    s.wp2.backbeatParts = {{"clap", "clap"}, {"snare", "snare"}, {"snap", "snap"}};
    // Without this figure a loop in which the snap wins would have no hit on two and four, since
    // the snap's own pattern plays between the beats. This one puts an 8 on the fifth and
    // thirteenth sixteenths, where the snare has its own.
    s.wp2.backbeatShared = {{"snap", {pattern("2-4", 1, "....8.......8...")}, {}}};
    s.wp2.earCandy = {ear("glass", 6), ear("high_bell", 4)};
    s.wp2.shakerMode = weights("fast 85, open 15");
    // No hats value, so the kit character stays, and a modest reverse clap of 12 leads into the
    // backbeat.
    clubPump(s, "kick", 0, 12);
    s.wp3.p4 = 28;
    s.fills.accentCurvePct = accentOffbeat16();
    return s;
}

}  // namespace

// As in the hip-hop file, the builders are local to this file and a style counts only once it is
// listed here. The profile and the hand-written styles are mixed freely: s.profile tells them
// apart, not their place in the list.
std::vector<StyleDef> houseStyles() {
    return {classicHouse(),  deepHouse(),     slapHouse(),        afroHouse(),    techHouse(),   tropicalHouse(),
            gHouse(),        garageHouse(),   electroHouse(),     progressiveHouse(), bassHouse(), houseLofi(),
            speedGarage(),   bigRoom(),       melodicHouse(),     organicHouse(), deepTech(),    futureHouse()};
}

}  // namespace km::rulebook
