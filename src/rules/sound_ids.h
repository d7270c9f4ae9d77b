// Sound ids and banks across the three sound-library versions. The conversions themselves are
// members of `km::Rules` (mapBank, convertSoundId, legacyId); this header adds the folder key.
#pragma once

#include <string>

#include "rules/rules.h"

namespace km {

// The key of a relative folder path under which the rulebook's folder tables list it: lower case,
// '/' between names, "_" and runs of blanks as one blank, no blank beside a separator, no
// trailing separator. "Clap\\Clap_LoFi/" gives "clap/clap lofi".
std::string normalizeFolderKey(const std::string& path);

}  // namespace km
