#include "ui/palette.h"

namespace kmui {

Color roleColor(int role) {
    switch (role) {
        case km::RoleKick:
            return Color::rgb(0xe5322d);
        case km::RoleClap:
        case km::RoleSnare:
        case km::RoleRim:
        case km::RoleSnap:
        case km::RoleClapFill:
        case km::RoleSnareFill:
        case km::RoleReverseClap:
            return Color::rgb(0xf0a24a);
        case km::RoleClosedHat:
        case km::RoleOpenHat:
        case km::RoleReverseHat:
            return Color::rgb(0x5fb8e8);
        case km::RoleShaker:
        case km::RoleRide:
        case km::RoleTambOverlay:
            return Color::rgb(0x8fd9a8);
        case km::RoleCrash:
            return Color::rgb(0xe8e8ec);
        default:
            return Color::rgb(0xa594f5);  // percussion, toms and anything else
    }
}

}  // namespace kmui
