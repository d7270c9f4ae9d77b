/*
 * Makes the content of small sound libraries on disk: a synthesized sample is written as a WAV
 * file, and JSON texts for markers and links are built as strings that writeText can store. The
 * file writers create missing parent folders first and return the full path, which fileSha256 can
 * then hash for a links entry.
 */
#include "support/sound_library.h"

#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "support/audio_fixtures.h"
#include "catalog/wav_writer.h"
#include "model/sha.h"

namespace kmtest {

namespace fs = std::filesystem;

km::Sample synthOneShot(std::uint64_t seed, double seconds, int rate) {
    km::Sample sound;
    sound.sample_rate = rate;
    // The fourth argument runs from 60 to 732 in steps of 7: seed 1 gives 67, and seed 97 wraps
    // back to 60 but still differs through the seed itself.
    sound.left = drumHit(rate, 0.0, seconds, 60.0 + static_cast<double>(seed % 97) * 7.0, seed);
    sound.right = sound.left;
    sound.length_ms = static_cast<double>(sound.left.size()) * 1000.0 / rate;
    return sound;
}

fs::path writeOneShot(const fs::path& folder, const std::string& relative, std::uint64_t seed, double seconds, int rate) {
    const fs::path path = folder / relative;
    fs::create_directories(path.parent_path());
    std::string message;
    if (!km::writeWav24(path, synthOneShot(seed, seconds, rate), message))
        throw std::runtime_error("cannot write " + path.string() + ": " + message);
    return path;
}

fs::path writeText(const fs::path& folder, const std::string& relative, const std::string& text) {
    const fs::path path = folder / relative;
    fs::create_directories(path.parent_path());
    writeFile(path, text);
    return path;
}

std::string libraryMarker(int version) {
    return nlohmann::json{{"product", "kestomar-library"}, {"library", version}}.dump();
}

std::string linksJson(const std::vector<LinkEntry>& links) {
    // Starting from an array keeps an empty `links` as [], where a default json value would be
    // written as null.
    nlohmann::json list = nlohmann::json::array();
    for (const LinkEntry& link : links) list.push_back({{"path", link.path}, {"audio", link.audio}, {"sha256", link.sha256}});
    return nlohmann::json{{"schema", "kestomar.library-links.v1"}, {"links", list}}.dump();
}

std::string fileSha256(const fs::path& path) {
    const std::string bytes = readFile(path);
    return km::sha256Hex(bytes.data(), bytes.size());
}

}  // namespace kmtest
