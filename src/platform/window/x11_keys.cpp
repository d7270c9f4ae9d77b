#include "platform/window/x11_keys.h"

#include <X11/keysym.h>

#include "platform/gfx/geometry.h"

namespace platform {

int virtualKeyOfKeysym(unsigned long keysym) {
    if (keysym >= XK_a && keysym <= XK_z) return int(keysym - XK_a) + vk::kA;
    if (keysym >= XK_A && keysym <= XK_Z) return int(keysym - XK_A) + vk::kA;
    if (keysym >= XK_0 && keysym <= XK_9) return int(keysym - XK_0) + vk::k0;
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return int(keysym - XK_KP_0) + 0x60;
    if (keysym >= XK_F1 && keysym <= XK_F12) return int(keysym - XK_F1) + vk::kF1;
    switch (keysym) {
    case XK_BackSpace: return vk::kBack;
    case XK_Tab: case XK_ISO_Left_Tab: return vk::kTab;
    case XK_Return: case XK_KP_Enter: return vk::kReturn;
    case XK_Shift_L: case XK_Shift_R: return vk::kShift;
    case XK_Control_L: case XK_Control_R: return vk::kControl;
    case XK_Alt_L: case XK_Alt_R: return vk::kMenu;
    case XK_Escape: return vk::kEscape;
    case XK_space: return vk::kSpace;
    case XK_End: case XK_KP_End: return vk::kEnd;
    case XK_Home: case XK_KP_Home: return vk::kHome;
    case XK_Left: case XK_KP_Left: return vk::kLeft;
    case XK_Up: case XK_KP_Up: return vk::kUp;
    case XK_Right: case XK_KP_Right: return vk::kRight;
    case XK_Down: case XK_KP_Down: return vk::kDown;
    case XK_Delete: case XK_KP_Delete: return vk::kDelete;
    case XK_comma: case XK_less: return vk::kComma;
    case XK_minus: case XK_underscore: return vk::kMinus;
    case XK_period: case XK_greater: return vk::kPeriod;
    case XK_KP_Decimal: return 0x6E;
    case XK_KP_Subtract: return 0x6D;
    default: return 0;
    }
}

std::string textOfKeysym(unsigned long keysym) {
    unsigned long code = 0;
    if (keysym >= 0x20 && keysym <= 0x7E) code = keysym;
    else if (keysym >= 0xA0 && keysym <= 0xFF) code = keysym;
    else if ((keysym & 0xFF000000UL) == 0x01000000UL) code = keysym & 0x00FFFFFFUL;
    else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) code = '0' + (keysym - XK_KP_0);
    else if (keysym == XK_KP_Decimal) code = '.';
    else if (keysym == XK_KP_Subtract) code = '-';
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return "";
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace platform
