// Tags that generator steps append to a part's rhythm name when they rewrite or mark the part.
// They are saved with the loop and tested as substrings, so a step passes over a part that
// already carries its tag and the finishing steps can run twice on one loop.
#pragma once

#include <string>
#include <string_view>

#include "model/loop.h"

namespace km {

inline constexpr std::string_view kTagOnKick = "+onkick";
inline constexpr std::string_view kTagOpen = "+open";
inline constexpr std::string_view kTagFastQuiet = "+fastq";
inline constexpr std::string_view kTagThinned = "+thinned";
inline constexpr std::string_view kTagAccent = "+acc";
inline constexpr std::string_view kTagGhost = "+ghost";
inline constexpr std::string_view kTagLayerPrefix = "+layer_";
inline constexpr std::string_view kTagNoRoll = "+noroll";
// The part that plays a patterns style's backbeat with the patterns it shares for that.
inline constexpr std::string_view kTagSharedBackbeat = "+bb";

inline bool hasTag(const Track& part, std::string_view tag) { return part.rhythm.find(tag) != std::string::npos; }

inline void appendTag(Track& part, std::string_view tag) { part.rhythm.append(tag); }

}  // namespace km
