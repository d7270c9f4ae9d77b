// Kit files: the sounds and sound shaping of a loop's parts with the loop's room and sidechain,
// saved as a small JSON file so that a kit can be carried to another loop. Loading puts a kit's
// sounds on the parts with the same ids and locks them. User-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/loop.h"

namespace km {

class Catalog;

constexpr std::uint64_t kKitMaxBytes = 1024 * 1024;
inline constexpr const char* kKitProduct = "kestomar-kit";
inline constexpr const char* kKitFileName = "KESTO MAR kit.json";

inline constexpr const char* kKitNothingToSave = "Nothing to save yet.";
inline constexpr const char* kKitSaved = "Kit saved.";
inline constexpr const char* kKitSaveFailed = "Could not save the kit.";
inline constexpr const char* kKitNeedsLoop = "Make a loop first.";
inline constexpr const char* kKitNotAKit = "That is not a KESTO MAR kit.";

// `key` of `object` as a float within min..max; `fallback` when `object` is no object, the key
// is missing, its value is no number or is not finite.
float jsonNumberInRange(const nlohmann::json& object, const std::string& key, float fallback, float min, float max);

// The kit of `loop` as the file's text. "lib" is 3 for a catalog of library 3 or newer, else 2
// (also without a catalog).
std::string kitFileText(const Loop& loop, const Catalog* catalog);

// Writes the kit whole or not at all (an older file stays as it was on failure). The message
// is kKitSaved or kKitSaveFailed.
bool saveKitFile(const std::filesystem::path& path, const Loop& loop, const Catalog* catalog, std::string& message);

// A kit file that has been read and checked, not yet applied.
struct KitFile {
    nlohmann::json doc;
};

// Reads a file of at most kKitMaxBytes that is a JSON object with "product" "kestomar-kit" and
// an array "parts", nested no deeper than kMaxJsonDepth (json_depth.h). Else false with the
// message kKitNotAKit; nothing is thrown.
bool readKitFile(const std::filesystem::path& path, KitFile& kit, std::string& message);

struct KitLoadCounts {
    std::int32_t loaded = 0;   // parts that took the kit's sound
    std::int32_t missing = 0;  // sounds and layers the catalog lacks or files under another category
};

// Puts the kit on the parts of `loop` with the same ids: their sounds (locked), shaping and
// layers; then the kit's room and sidechain. The caller keeps an undo step before and fits the
// parts to the key after.
KitLoadCounts applyKit(const KitFile& kit, Loop& loop, const Catalog& catalog);

// "Kit loaded: 3 parts, 1 sounds not in this library. Sounds locked."
std::string kitLoadedMessage(const KitLoadCounts& counts);

// The plug-in's two commands whole. Saving without a loop gives kKitNothingToSave. Loading
// without a loop or catalog gives kKitNeedsLoop; a file that is no kit changes nothing; else
// `beforeChange` runs (the undo step), the kit is applied and the message tells the counts. The
// caller fits the parts to the key and publishes the render state after a load that read a kit.
bool saveKit(const std::filesystem::path& path, const Loop* loop, const Catalog* catalog, std::string& message);
bool loadKit(const std::filesystem::path& path, Loop* loop, const Catalog* catalog,
             const std::function<void()>& beforeChange, std::string& message, KitLoadCounts* counts = nullptr);

}  // namespace km
