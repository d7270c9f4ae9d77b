// Small sound libraries written by test code: synthesized one-shots as 24-bit WAV files in folder
// trees, markers, links files and My Sounds lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/sample.h"

namespace kmtest {

constexpr int kOneShotRate = 22050;
constexpr double kOneShotSeconds = 0.03;

// A short drum hit, both sides equal; `seed` changes its pitch and noise.
km::Sample synthOneShot(std::uint64_t seed, double seconds = kOneShotSeconds, int rate = kOneShotRate);

// Writes a one-shot to folder/relative, making the folders on the way; returns its path.
std::filesystem::path writeOneShot(const std::filesystem::path& folder, const std::string& relative,
                                   std::uint64_t seed = 1, double seconds = kOneShotSeconds, int rate = kOneShotRate);

// Writes `text` to folder/relative, making the folders on the way; returns its path.
std::filesystem::path writeText(const std::filesystem::path& folder, const std::string& relative,
                                const std::string& text);

// "library.json" content of a library of this version.
std::string libraryMarker(int version);

// A "links.json" text of {path, audio, sha256} entries.
struct LinkEntry {
    std::string path;
    std::string audio;
    std::string sha256;
};
std::string linksJson(const std::vector<LinkEntry>& links);

// SHA-256 (hex) of a file's bytes.
std::string fileSha256(const std::filesystem::path& path);

}  // namespace kmtest
