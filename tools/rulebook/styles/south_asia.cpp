// South Asia. Bhangra: the dhol's chaal, the bass side (dagga) on the 3-3-2 figure and the
// treble side (tilli) chattering on the off-beats, with chimta jingles, claps on two and four and
// a dholak filling the middle. Bhangra is not covered by the rule packs and keeps the house fill
// habits of the arrangement.
#include "styles/common.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

StyleDef bhangra() {
    StyleDef s = makeStyle(Family::SouthAsia, "bhangra", "Bhangra", {90, 110, 100}, {90, 56, 62},
                           "The dhol's chaal: the bass side on the 3-3-2 figure, the treble side chattering on the "
                           "off-beats, chimta jingles, claps on two and four and a dholak in between.");
    s.packs = false;
    s.fills.given = false;
    s.parts = {
        part("dhol", "kick", "KICK")
            .fam("Kick_Acoustic_Room 50, Kick_Acoustic_Stomp 30, Kick_House_Afro 20")
            // The chaal's lilt is the loop's swing: the dhol and the tilli swing with it.
            .gainPct(100).fixedRhythm()
            .pat("chaal", 4, "9..7..7.9..7..7.")
            .pat("chaal-b", 2, "9..7..7.9..7..7.", "9..7..7.9.7.7.7."),
        part("tilli", "perc_high", "PERC")
            .fam("Perc_High 60, Perc_Wood 40")
            .gainPct(28).fixedRhythm()
            .pat("off-beats", 3, "..7...7...7...7.")
            .pat("chatter", 2, "..6..6.6..6..6.6"),
        part("clap", "clap", "CLAP")
            .pres(92).fam("Clap_Natural 60, Clap_Tropical 40")
            .gainPct(44).straight()
            .pat("2-4", 3, "....8.......8...")
            .pat("2-4+flam", 1, "....8......58..."),
        part("chimta", "perc_mid", "PERC")
            .pres(60).fam("Perc_High_Tamb 60, Perc_Main 40")
            .gainPct(20)
            .pat("8ths", 1, "7.5.7.5.7.5.7.5."),
        part("dholak", "perc_low", "PERC")
            .pres(55).fam("Perc_Low 70, Perc_Wood 30")
            .gainPct(28)
            .pat("answer", 1, "......7.....7.6."),
        part("hat", "closed_hat", "CLOSED_HAT")
            .pres(40).fam("Closed_Hat_Main 100")
            .gainPct(16)
            .pat("8ths", 1, "6.4.6.4.6.4.6.4."),
    };
    return s;
}

}  // namespace

std::vector<StyleDef> southAsiaStyles() {
    return {bhangra()};
}

}  // namespace km::rulebook
