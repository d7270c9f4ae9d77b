// Sound groups that the generator's rules name themselves.
#pragma once

namespace km {

inline constexpr const char* kPercMidsSweet = "Perc_Mids_Sweet";
inline constexpr const char* kClap4x4Edm = "Clap_4x4_EDM";
inline constexpr const char* kClapTrapShort = "Clap_Trap_Short";
inline constexpr const char* kSnareShortTrap = "Snare_Short_Trap";  // mapped to the library's own name
inline constexpr const char* kSnareRimshot = "Snare_Rimshot";
inline constexpr const char* kPercHighTambReverb = "Perc_High_Tamb_Reverb";
inline constexpr const char* kKickWorldAfrican = "Kick_World_African";
inline constexpr const char* kPercWood = "Perc_Wood";

}  // namespace km
