// What a sound file's or folder's name says about the sound: its drum category and sample group
// ("Rim Snare" is a rimshot, "OH 03" an open hat), a musical key ("C#m Pad") and a tempo
// ("Loop_128bpm"). Pure functions of the name and the read-only rulebook; any thread.
#pragma once

#include <string>
#include <vector>

namespace km {

class Rules;

// The text before the name's last "." (the whole name when it has none).
std::string nameStem(const std::string& name);

// Runs of ASCII letters, digits and "#", cut where a digit meets a non-digit (unless one of the
// two is "#"); every other byte only separates. Case is kept: "Hat09b" gives Hat, 09, b.
std::vector<std::string> nameTokens(const std::string& stem);

// True when some token equals some word exactly (callers pass lower-cased tokens).
bool anyTokenIs(const std::vector<std::string>& tokens, const std::vector<std::string>& words);
// True when the text contains some word anywhere.
bool containsAny(const std::string& text, const std::vector<std::string>& words);

// The inventory category the name gives ("KICK", "SNARE" ... or empty). `group` is cleared and
// then set only to a group these rules know.
std::string roleFromName(const std::string& name, const Rules& rules, std::string& group);

// The key written in the name ("Am", "C#m", "Eb", "F#"; "D" for "Key D"), or empty.
std::string keyFromName(const std::string& name);

// The tempo written next to a "bpm" token (50..220), or 0.
float tempoFromName(const std::string& name);

}  // namespace km
