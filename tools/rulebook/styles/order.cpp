// The order of the styles in the text: the genre menus and the first genre of a new instance
// follow it.
#include <stdexcept>
#include <string>

#include "sections.h"
#include "styles/families.h"

namespace km::rulebook {

namespace {

// Each id must match exactly one style built by the family functions, and each style they build
// must have its id here, or allStyles throws. A new style needs an entry in this list as well as a
// place in its family's returned vector.
const char* const kStyleOrder[] = {
    "classic_house", "deep_house", "slap_house", "afro_house", "tech_house", "tropical_house", "g_house_slow_car",
    "garage_house_4x4_ukg", "electro_house", "progressive_house", "bass_house", "house_lofi", "house_speed_garage",
    "house_bigroom", "techno", "techno_hard", "techno_minimal", "techno_melodic", "techno_dub", "techno_acid",
    "techno_industrial", "hypertechno", "future_rave", "trance", "psytrance", "modern_trance", "trance_2000s",
    "hard_trance", "hardstyle", "hardcore", "dnb", "breakbeat", "ukg_2step", "dubstep", "electro", "jersey_club",
    "footwork", "jungle", "dnb_liquid", "halftime", "grime", "hiphop_boombap", "hiphop_lofi", "trap", "drill",
    "hiphop_gfunk", "phonk", "rnb", "newjack", "reggaeton", "dancehall", "baile_funk", "bossa", "cumbia", "salsa",
    "samba", "merengue", "bachata", "moombahton", "dembow", "guaracha", "soca", "reggae_onedrop", "ska",
    "afrobeats", "amapiano", "afro_6_8", "gqom", "kuduro", "highlife", "arabic_maqsum", "arabic_baladi",
    "arabic_saidi", "arabic_malfuf", "turkish_9_8", "arabic_wahda", "arabic_ayoub", "arabic_khaleeji",
    "arabic_dabke", "arabic_chiftetelli", "arabic_samai", "bhangra", "disco", "funk", "italo", "boogie",
    "pop_dance", "rock", "synthwave", "poppunk", "shuffle_rock", "ballad", "triphop", "chillout", "jazz_swing",
    "jazz_waltz", "neosoul", "melodic_house", "organic_house", "deep_tech", "future_house",
};

}  // namespace

std::vector<StyleDef> allStyles() {
    std::vector<StyleDef> defined;
    // The braces deduce to a list of function pointers, so the family functions must share one
    // signature. The order of the families does not reach the result, which is rebuilt from
    // kStyleOrder below.
    for (auto family : {houseStyles, technoStyles, tranceStyles, hardDanceStyles, breaksBassStyles, hipHopStyles,
                        latinStyles, africaStyles, arabicStyles, southAsiaStyles, discoFunkStyles, popRockStyles,
                        downtempoJazzStyles}) {
        // The vector returned by family() lives until this loop ends and is not used again, so its
        // styles can be moved out.
        for (StyleDef& style : family()) defined.push_back(std::move(style));
    }
    std::vector<StyleDef> ordered;
    for (const char* id : kStyleOrder) {
        bool found = false;
        // The scan goes on after a match, so a second style with the same id is caught. Styles are
        // copied out, not moved, which keeps the ids in defined intact for later comparisons.
        for (StyleDef& style : defined) {
            if (style.id != id) continue;
            if (found) throw std::runtime_error(std::string("style defined twice: ") + id);
            found = true;
            ordered.push_back(style);
        }
        if (!found) throw std::runtime_error(std::string("style not defined: ") + id);
    }
    // With every listed id matched once, a longer defined list means a style missing from the
    // order.
    if (ordered.size() != defined.size()) throw std::runtime_error("a style is defined but not in the order");
    giveAddedPartGroups(ordered);
    return ordered;
}

}  // namespace km::rulebook
