// Arabic & Turkish. Each rhythm is a cycle of dums (the low, centre stroke of the darbuka, here on
// the kick so it carries the low end) and teks (the sharp rim stroke), with soft kas filling the
// gaps and the riq's jingles running underneath. The cycles, written D and T in eighths:
// - maqsum  D T . T D . T .        - baladi  D D . T D . T .        - saidi  D T . D D . T .
// - malfuf  D . . T . . T . (2/4, twice a bar)  - ayoub  D . . D T . . . (2/4, twice a bar)
// - wahda   D . . . T . . . (with the "wahda wa nuss" D . . T . . T . as a variant)
// - khaleeji  D . . D . . T . with the 3-3-2 handclaps of the Gulf
// - dabke   stamping dums in pairs with teks on the off-beats
// - karsilama 9/8 (2+2+2+3) on 18 steps: D . T . D . T T T
// - chiftetelli 8/4 over a 16-step bar: D . . T T . T . D . D . T . . .
// - samai thaqil 10/8 on 20 steps: D . . T . D D T . .
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// The dum and the tek are the rhythm itself: they are played as written, never varied.
Part dum() {
    // Returns a part with no patterns. Each style has to chain at least one pat() onto it,
    // otherwise patternsStyle throws "no patterns". The part comes back by value, so what one
    // style adds does not show up in another.
    return part("dum", "kick", "KICK")
        .fam("Kick_Acoustic_Muffled 40, Kick_Acoustic_Room 40, Kick_Downtempo 20")
        .fam3("Kick_World_Arabic 70, Kick_Acoustic_Muffled 15, Kick_Acoustic_Room 15")
        .gainPct(95).straight().fixedRhythm();
}

// Shares the role perc_high with riq, so it is the ids that tell the two apart. The gain of 34
// against the riq's 18 keeps the stroke in front of the jingles.
Part tek() {
    return part("tek", "perc_high", "PERC")
        .fam("Perc_Wood 40, Perc_High 40, Perc_Main 20")
        .fam3("Perc_Wood_World 40, Perc_High_Organic 35, Perc_Main 25")
        .gainPct(34).straight().fixedRhythm();
}

// The settings here are starting values, and a style can chain a later call over them, as khaleeji
// does with pres(60) in place of 80.
Part ka() {
    return part("ka", "perc_mid", "PERC")
        .pres(80).fam("Perc_Main 60, Perc_Wood 40")
        .fam3("Perc_Main 50, Perc_Wood_World 30, Perc_Wood 20")
        .gainPct(22).fixedRhythm();
}

// Not marked straight(), unlike dum and tek. With the swing of {0, 50, 50} from arabicStyle that
// has nothing to act on, so it can matter only in khaleeji, which turns swing on.
Part riq() {
    return part("riq", "perc_high", "PERC")
        .pres(70).fam("Perc_High_Tamb 80, Perc_High 20")
        .fam3("Perc_High_Tamb 80, Perc_High_Organic 20")
        .gainPct(18).fixedRhythm();
}

// Sets no pres of its own. The styles chain one, from 25 to 50, and khaleeji leaves it out because
// the claps carry that rhythm.
Part handclap() {
    return part("clap", "clap", "CLAP").fam("Clap_Natural 60, Clap_Tropical 40").gainPct(40).straight();
}

// The common base, to be called first, since it creates the style that everything else is set on.
// Pumping and swing start switched off, and a style that wants them overrides the fields
// afterwards. Here crashRule runs before any parts are set, whereas in africa.cpp it runs after
// them.
StyleDef arabicStyle(std::string id, std::string name, Tempo tempo, std::string description) {
    StyleDef s = makeStyle(Family::Arabic, std::move(id), std::move(name), tempo, {0, 50, 50}, std::move(description));
    // Only the mode is set, not the roles, so a style that turns pumping on has to assign both.
    s.wp5.mode = "off";
    s.wp6.swing = false;
    s.wp2.earCandy = {ear("high_bell", 6), ear("mid_sweet", 6)};
    crashRule(s, 8, 0, crashAcoustic());
    return s;
}

StyleDef maqsum() {
    StyleDef s = arabicStyle("arabic_maqsum", "Maqsum", {95, 125, 108},
                             "Maqsum, the heartbeat of Arabic pop: dum on one and three, teks on the \"and\" of one, "
                             "the \"and\" of two and on four (D T . T D . T .), kas and riq jingles in between.");
    // In an eighth-note cycle, letter n falls on step 2n - 1. D T . T D . T . has dums on eighths
    // 1 and 5, which are steps 1 and 9, and teks on 2, 4 and 7, which are steps 3, 7 and 13. The
    // strokes are split over two parts, so dum and tek have to be read together to see the cycle.
    // The ka's "fill" on 5, 11 and 15 uses steps that both main patterns leave empty.
    s.parts = {
        dum().pat("maqsum", 4, "9.......9.......").pat("maqsum+dum", 1, "9.......9..6...."),
        tek().pat("maqsum", 4, "..8...8.....8...").pat("maqsum+ka", 1, "..8...8.....8.6."),
        ka().pat("fill", 2, "....5.....5...5.").pat("tremolo", 1, "...4.4...4.4..44"),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("16ths", 1, "6363636363636363"),
        handclap().pres(35).pat("2-4", 1, "....8.......8..."),
    };
    return s;
}

StyleDef baladi() {
    StyleDef s = arabicStyle("arabic_baladi", "Baladi", {90, 120, 104},
                             "Baladi, the earthy cousin of maqsum with two dums to open the bar (D D . T D . T .): "
                             "heavy in the low end, teks on the \"and\" of two and on four.");
    // Against maqsum, the stroke on step 3 changes from tek to dum. That leaves dums on 1, 3 and 9
    // and teks on 7 and 13.
    s.parts = {
        dum().pat("baladi", 4, "9.8.....9.......").pat("baladi+dum", 1, "9.8.....9..6...."),
        tek().pat("baladi", 4, "......8.....8...").pat("baladi+ka", 1, "......8.....8.6."),
        ka().pat("fill", 2, "....5.....5...5.").pat("tremolo", 1, "...4.....4.4..44"),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("shimmy", 1, "6.446.446.446.44"),
        handclap().pres(35).pat("2-4", 1, "....8.......8..."),
    };
    return s;
}

StyleDef saidi() {
    StyleDef s = arabicStyle("arabic_saidi", "Saidi", {100, 130, 112},
                             "Saidi from Upper Egypt (D T . D D . T .): the double dum across beats two and three "
                             "gives its stamping, horse-dance lilt.");
    // Dums on eighths 1, 4 and 5 become steps 1, 7 and 9, the last two forming the double dum.
    // Teks are on 3 and 13. The tabl repeats the three dums and adds a softer pickup on 15, so a
    // change to the dum's figure needs the same change there.
    s.parts = {
        dum().pat("saidi", 4, "9.....8.9.......").pat("saidi+dum", 1, "9.....8.9..6...."),
        tek().pat("saidi", 4, "..8.........8...").pat("saidi+ka", 1, "..8.........8.6."),
        ka().pat("fill", 2, "....5.....5...5.").pat("tremolo", 1, "...44....4.4..44"),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("16ths", 1, "6363636363636363"),
        part("tabl", "perc_low", "PERC").pres(50).fam("Perc_Low 70, Perc_Wood 30")
            .fam3("Perc_Low_Organic 70, Perc_Low_Main 30").gainPct(30).straight()
            .pat("saidi", 1, "9.....8.9.....6."),
    };
    return s;
}

StyleDef malfuf() {
    StyleDef s = arabicStyle("arabic_malfuf", "Malfuf", {110, 140, 124},
                             "Malfuf, the quick 2/4 (D . . T . . T .) played twice a bar: one dum and two teks that "
                             "spin forward, used for entrances and fast dances.");
    // The cycle is played twice a bar, so each letter takes one step and not two as in maqsum. D .
    // . T . . T . gives 1, 4 and 7, then 9, 12 and 15. The ka's soft strokes on 2, 6, 10 and 14
    // fall between them.
    s.parts = {
        dum().pat("malfuf", 4, "9.......9.......").pat("malfuf+ka", 1, "9.......9.....5."),
        tek().pat("malfuf", 4, "...8..8....8..8.").pat("malfuf-roll", 1, "...8..8....8..8.", "...8..8....8.888"),
        ka().pat("fill", 1, ".4...4...4...4.."),
        riq().pat("16ths", 2, "6363636363636363").pat("8ths", 1, "6.4.6.4.6.4.6.4."),
        handclap().pres(30).pat("teks", 1, "...8..8....8..8."),
    };
    return s;
}

StyleDef karsilama() {
    StyleDef s = arabicStyle("turkish_9_8", "Karsilama 9/8", {110, 150, 128},
                             "Karsilama in 9/8 (2+2+2+3) on an 18-step bar: dums on the first and third beats, "
                             "teks answering and three teks running through the long last group.");
    // Nine eighths of two steps each make 18. Both values must be set, because the strings below
    // are 18 characters long and would be refused on a 16-step grid.
    s.stepsPerBar = 18;
    s.beatSteps = 2;
    // The groups of 2+2+2+3 eighths begin on steps 1, 5, 9 and 13. Dums take 1 and 9, teks take 5
    // and then 13, 15 and 17 through the long group, which the handclaps double. The roll fills 13
    // to 17 without a gap in its second bar only.
    s.parts = {
        dum().pat("karsilama", 4, "9.......9.........").pat("karsilama+dum", 1, "9.......9.....6..."),
        tek().pat("karsilama", 4, "....8.......8.7.7.").pat("karsilama-roll", 1, "....8.......8.7.7.", "....8.......87777."),
        ka().pat("fill", 2, "..5...5...5.....5."),
        riq().pat("8ths", 1, "6.4.6.4.6.4.6.4.4."),
        handclap().pres(35).pat("long-group", 1, "............8.7.7."),
    };
    // 18 and 2 repeat the grid set above and have to change along with it, since addFills compares
    // the length of the curve with stepsPerBar.
    s.fills.accentCurvePct = accentBeats(18, 2, 108, 84);
    return s;
}

StyleDef wahda() {
    StyleDef s = arabicStyle("arabic_wahda", "Wahda", {80, 110, 92},
                             "Wahda, \"one\": a single dum on one and a tek on three, with kas and riq filling the "
                             "space; its \"wahda wa nuss\" variant spins D . . T . . T .");
    // The main figure is only a dum on 1 and a tek on 9. The variant's D . . T . . T . is in
    // eighths, so its teks are on 7 and 13. Its dum pattern is two bars long while the tek's is
    // one: lengths are checked per pattern and need not agree between parts.
    s.parts = {
        dum().pat("wahda", 4, "9...............").pat("wahda-wa-nuss", 2, "9...............", "9.....6........."),
        tek().pat("wahda", 4, "........8.......").pat("wahda-wa-nuss", 2, "......8.....8..."),
        ka().pat("fill", 2, "..5.5...5.5.5.5.").pat("tremolo", 1, "..444...44.4.444"),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("roll", 1, "6.4.6.4.6.4.6444"),
        handclap().pres(25).pat("three", 1, "........8......."),
    };
    return s;
}

StyleDef ayoub() {
    StyleDef s = arabicStyle("arabic_ayoub", "Ayoub", {110, 140, 124},
                             "Ayoub, the trance rhythm of the zar (D . . D T . . . in 2/4, twice a bar): a limping "
                             "dum pair and a tek that drive on and on.");
    // One letter per step, twice a bar: dums on 1 and 4 with a tek on 5, then 9, 12 and 13. The ka
    // answers on 7 and 15, inside the rests that end each cycle.
    s.parts = {
        dum().pat("ayoub", 4, "9..8....9..8....").pat("ayoub+ka", 1, "9..8....9..8..5."),
        tek().pat("ayoub", 4, "....8.......8...").pat("ayoub-roll", 1, "....8.......8...", "....8.......8.77"),
        ka().pat("fill", 1, "......5.......5."),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("16ths", 1, "6363636363636363"),
        handclap().pres(30).pat("tek", 1, "....8.......8..."),
    };
    return s;
}

StyleDef khaleeji() {
    StyleDef s = arabicStyle("arabic_khaleeji", "Khaleeji", {90, 115, 100},
                             "Khaleeji from the Gulf: a dum pair and a tek (D . . D . . T .) twice a bar, carried by "
                             "the group handclaps on the 3-3-2 figure that give the rhythm its bounce.");
    // Dums fall on 1, 4, 9 and 12 and teks on 7 and 15. The claps play 4, 7, 12 and 15, leaving
    // the first stroke of each 3-3-2 group to the dum, and only the second bar of "3-3-2+" claps
    // on 9 as well. swung() and gainPct(46) come after handclap() so that they replace its
    // straight() and 40.
    s.parts = {
        dum().pat("khaleeji", 4, "9..8....9..8....").pat("khaleeji+dum", 1, "9..8....9..8.6.."),
        tek().pat("khaleeji", 4, "......8.......8.").pat("khaleeji+ka", 1, "......8.....6.8."),
        ka().pres(60).pat("fill", 1, "..5.......5....."),
        // The handclaps swing (58 to 62 %), which gives khaleeji its bounce.
        handclap().swung().gainPct(46).pat("3-3-2", 4, "...8..8....8..8.").pat("3-3-2+", 1, "...8..8....8..8.", "...8..8.8..8..8."),
        riq().pat("8ths", 1, "6.4.6.4.6.4.6.4."),
    };
    // Overrides the {0, 50, 50} from arabicStyle. The same 90, 58 and 62 appear in wp6 on the next
    // line, where true also undoes the switch-off, so the two lines have to be changed together.
    s.swing = {90, 58, 62};
    s.wp6 = {true, 90, 58, 62};
    s.wp5.mode = "kick";
    // Here the "kick" mode goes with the gentle roles, while afroPacks in africa.cpp joins it to
    // the club roles.
    s.wp5.roles = pumpGentle();
    return s;
}

StyleDef dabke() {
    StyleDef s = arabicStyle("arabic_dabke", "Dabke", {100, 130, 116},
                             "Dabke, the Levantine line dance: stamping pairs of dums, teks on the off-beats and a "
                             "big tabl drum; modern dabke drives it with a kick on every beat.");
    // The stamping pairs are steps 1 and 3, then 9 and 11, and the tabl doubles them exactly.
    // "electro-dabke" replaces them in the kick with a hit on every beat: 1, 5, 9 and 13. The teks
    // on 7, 13 and 15 stay clear of the pairs.
    s.parts = {
        dum().pat("dabke", 4, "9.8.....9.8.....").pat("electro-dabke", 2, "9...9...9...9..."),
        tek().pat("dabke", 4, "......8.....8.8.").pat("dabke+ka", 1, "....6.8.....8.8."),
        ka().pat("fill", 1, "...5......5....."),
        handclap().pres(50).pat("off-beats", 2, "......8.......8."),
        part("tabl", "perc_low", "PERC").pres(60).fam("Perc_Low 70, Perc_Wood 30")
            .fam3("Perc_Low_Organic 70, Perc_Low_Main 30").gainPct(32).straight()
            .pat("stamp", 1, "9.8.....9.8....."),
    };
    s.wp5.mode = "kick";
    s.wp5.roles = pumpClub();
    return s;
}

StyleDef chiftetelli() {
    // Eight counts of two steps each fill the 16-step bar, so the tempo is half the count rate.
    StyleDef s = arabicStyle("arabic_chiftetelli", "Chiftetelli 8/4", {30, 50, 40},
                             "Chiftetelli, the slow 8/4 of the taksim and the belly dance, two steps to a count over "
                             "a 16-step bar: D . . T T . T . D . D . T . . .");
    // Only the beat length changes and the bar keeps its 16 steps, giving eight beats. At the
    // default tempo of 40 the counts run at 80 a minute, so one bar lasts six seconds.
    s.beatSteps = 2;
    // The cycle is written with one letter per step, 16 in all: dums on 1, 9 and 11, teks on 4, 5,
    // 7 and 13. The tek on 5 is the softer half of a pair, 7 after 8.
    s.parts = {
        dum().pat("chiftetelli", 4, "9.......9.8.....").pat("chiftetelli+ka", 1, "9.......9.8...5."),
        tek().pat("chiftetelli", 4, "...87.7.....8...").pat("chiftetelli-roll", 1, "...87.7.....8...", "...87.7.....8.77"),
        ka().pat("fill", 2, ".4...4.....4..4.").pat("tremolo", 1, ".44..4.44..4.444"),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.").pat("16ths", 1, "6363636363636363"),
        part("sagat", "perc_high", "PERC").pres(35).fam("Perc_High 100").fam3("Perc_High_Organic 60, Perc_High_Main 40")
            .gainPct(16).straight()
            .pat("counts", 1, "7.5.7.5.7.5.7.5."),
    };
    // The beat argument is 2 to agree with beatSteps, although the bar has the usual 16 steps.
    s.fills.accentCurvePct = accentBeats(16, 2, 106, 86);
    return s;
}

StyleDef samai() {
    StyleDef s = arabicStyle("arabic_samai", "Samai 10/8", {50, 80, 64},
                             "Samai thaqil, the stately 10/8 of the classical samai, on a 20-step bar: "
                             "D . . T . D D T . . with kas and riq ornaments.");
    // Ten eighths of two steps each. A 16-character pattern copied from another style would be
    // refused by checkPattern.
    s.stepsPerBar = 20;
    s.beatSteps = 2;
    // D . . T . D D T . . has dums on eighths 1, 6 and 7, which are steps 1, 11 and 13, and teks
    // on 4 and 8, which are 7 and 15. The two closing rests leave 17 and 19 open, and the ka's
    // "fill" and the second bar of "samai-roll" use them.
    s.parts = {
        dum().pat("samai", 4, "9.........8.8.......").pat("samai+ka", 1, "9.........8.8.....5."),
        tek().pat("samai", 4, "......8.......8.....").pat("samai-roll", 1, "......8.......8.....", "......8.......8.7.7."),
        ka().pat("fill", 2, "..5.5...5.......5.5."),
        riq().pat("8ths", 2, "6.4.6.4.6.4.6.4.6.4.").pat("16ths", 1, "63636363636363636363"),
        handclap().pres(25).pat("teks", 1, "......8.......8....."),
    };
    s.fills.accentCurvePct = accentBeats(20, 2, 106, 86);
    return s;
}

}  // namespace

// A new rhythm has to be added to this list, because its function is not visible outside this
// file.
std::vector<StyleDef> arabicStyles() {
    return {maqsum(), baladi(), saidi(), malfuf(), karsilama(), wahda(), ayoub(), khaleeji(), dabke(), chiftetelli(),
            samai()};
}

}  // namespace km::rulebook
