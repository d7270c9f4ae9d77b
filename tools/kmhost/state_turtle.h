// The strict read of a state file before lilv reads it: whole Turtle, and nothing that asks lilv's
// reader for more than any state holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kmhost {

// What a state file may ask of the Turtle reader beyond its size. lilv's reader keeps every name in
// full (a prefixed name with its prefix's text, a relative one resolved against the base) and looks
// prefixes up one by one, so a few bytes can stand for gigabytes or minutes; no state lilv writes
// for any plug-in comes near these (its own files declare 7 prefixes and no base).
constexpr std::uint64_t kMostStateDeclarations = 64;  // @prefix and @base lines
// One name in full: the longest a state holds is its own file's URI, the folder's path
// percent-encoded (three times a 4,096-byte path at the most).
constexpr std::size_t kMostStateNameBytes = 16384;
// What expanding every prefixed or relative name adds to the file's own text.
constexpr std::uint64_t kMostStateExpansionBytes = std::uint64_t(1) << 20;
// The reader takes each level of "[ ... ]" and "( ... )" by a call of its own (20,000 levels ran it
// out of stack); the instrument's state nests one level, a port or its state in the preset.
constexpr std::uint64_t kMostStateNesting = 16;
// The instrument's state holds 19 statements: the preset, five ports of three and its state of
// one property. What lilv takes for a state's properties grows faster than their count: 0.87, 1.74
// and 3.48 million took 8.5, 30.6 and 130 s, up to 1.37 GB.
constexpr std::uint64_t kMostStateStatements = 4096;
constexpr std::uint64_t kMostStateProperties = 256;

// Reads a Turtle file to its end, strictly, as lilv's reader would take it; false with the reason
// in `message` when it is not whole (lilv reads a file cut short, or a literal left open, as far as
// it goes and hands back what it found) or asks the reader for more than the bounds above.
bool wholeTurtleFile(const std::filesystem::path& file, std::string& message);

}  // namespace kmhost
