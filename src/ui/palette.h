// The editor's colours: the palette every panel draws with and the colour of each drum role.
// Constants of the editor, opaque; a caller that needs transparency sets the alpha itself.
#pragma once

#include "model/role.h"
#include "platform/gfx/geometry.h"

namespace kmui {

using platform::Color;

inline constexpr Color colBackground = Color::rgb(0x0b0b0d);     // window, step backdrop
inline constexpr Color colPanel = Color::rgb(0x131316);          // overlay panels
inline constexpr Color colControl = Color::rgb(0x1a1a1f);        // buttons, toggles, boxes
inline constexpr Color colControlHover = Color::rgb(0x222228);   // the same, hovered
inline constexpr Color colBorder = Color::rgb(0x26262c);         // outlines, separators
inline constexpr Color colWell = Color::rgb(0x1d1d22);           // slider tracks, meters
inline constexpr Color colStep = Color::rgb(0x2b2b33);           // empty step
inline constexpr Color colStepBeat = Color::rgb(0x3a3a45);       // empty step that starts a beat
inline constexpr Color colOrange = Color::rgb(0xff8a1f);         // own bars 3-4, meter -6..-3 dB
inline constexpr Color colText = Color::rgb(0xededef);           // main text
inline constexpr Color colTextSecondary = Color::rgb(0xa8a8b0);  // sound names, idle glyphs
inline constexpr Color colTextDim = Color::rgb(0x8e8e98);        // muted names, dim marks
inline constexpr Color colTextFaint = Color::rgb(0x55555e);      // disabled text and glyphs
inline constexpr Color colAccent = Color::rgb(0xe10600);         // primary fill, active outline
inline constexpr Color colAccentHover = Color::rgb(0xff2414);    // primary button hovered
inline constexpr Color colAccentText = Color::rgb(0xff4a3d);     // active glyph, selected label
inline constexpr Color colAmber = Color::rgb(0xe8b04b);          // lit mute, missing sound
inline constexpr Color colGreen = Color::rgb(0x63d69b);          // lit solo, low meter

// Colours beyond the palette that several panels share.
inline constexpr Color colBoxOutline = Color::rgb(0x2e2e35);     // header boxes, tool and page boxes, row toggles, cards
inline constexpr Color colNoticeFill = Color::rgb(0x2e2e36);     // tooltips, the bottom notice
inline constexpr Color colNoticeOutline = Color::rgb(0x44444e);

// The colour of a part's hits, mute bar and overview dots; any value outside the table gets the
// percussion colour.
Color roleColor(int role);

}  // namespace kmui
