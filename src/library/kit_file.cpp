/*
 * Saves a loop's parts as JSON and lays such a file back over a loop that already has parts.
 * Loading runs in stages: the file is read and its outline checked, the caller is told that a
 * change is coming, then each entry is matched to a part by id and its sound looked up in the
 * catalog. One table of shaping values drives both writing and reading, so keys and ranges agree.
 * Entries that cannot be used are passed over and the rest still load.
 */
#include "library/kit_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "catalog/catalog.h"
#include "catalog/sound_refs.h"
#include "model/json_depth.h"
#include "model/role.h"
#include "platform/os/file_io.h"

namespace km {

namespace {

using KitJson = nlohmann::json;

constexpr int kKitVersion = 1;
constexpr std::int64_t kOldestKitLib = 1;
constexpr std::int64_t kNewestKitLib = 999;  // anything else reads as absent
constexpr std::int64_t kKitLibWithoutKey = 1;
constexpr int kKitIndent = 2;
constexpr double kAmountMax = 100.0;

// One shaping value of a part: its key, the value when missing, and its range.
struct ShapeField {
    const char* key;
    float Track::*field;
    // For rows with this set, `fallback` is not used.
    bool keepCurrent;  // when missing the part keeps its value instead of `fallback`
    float fallback;
    float min;
    float max;
};

constexpr ShapeField kShapeFields[] = {
    {"gain_pct", &Track::gain_pct, true, 0.0f, 0.0f, 200.0f},
    {"pan", &Track::pan, true, 0.0f, -1.0f, 1.0f},
    {"pitch", &Track::pitch, false, 0.0f, -24.0f, 24.0f},
    {"decay_pct", &Track::decay_pct, false, 100.0f, 5.0f, 100.0f},
    {"lowpass_hz", &Track::lowpass_hz, false, 20000.0f, 200.0f, 20000.0f},
    {"highpass_hz", &Track::highpass_hz, false, 20.0f, 20.0f, 8000.0f},
    {"drive", &Track::drive, false, 0.0f, 0.0f, 100.0f},
    {"reverb", &Track::reverb, false, 0.0f, 0.0f, 100.0f},
    {"layer_gain", &Track::layer_gain, false, 60.0f, 0.0f, 200.0f},
};

// Library number the kit's sound ids refer to. Missing, non-integer and out-of-range values all
// read as 1: 3 stays 3, while 0, 1000 and "3" become 1.
std::int64_t kitLib(const KitJson& doc) {
    const auto it = doc.find("lib");
    if (it == doc.end()) return kKitLibWithoutKey;
    std::int64_t lib = 0;
    // Tested first because `is_number_integer` also holds for unsigned values, and a huge one
    // would not survive the conversion to signed. Above 999 it becomes 0, which the last line
    // turns into 1.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        lib = value > static_cast<std::uint64_t>(kNewestKitLib) ? 0 : static_cast<std::int64_t>(value);
    } else if (it->is_number_integer()) {
        lib = it->get<std::int64_t>();
    } else {
        return kKitLibWithoutKey;
    }
    return lib >= kOldestKitLib && lib <= kNewestKitLib ? lib : kKitLibWithoutKey;
}

// A top-level amount (room, sidechain) limited to 0..100 and cut toward zero, or `current`.
int kitAmount(const KitJson& doc, const char* key, int current) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number()) return current;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return current;
    // 55.9 becomes 55 and -3 becomes 0. Limiting before the cast keeps the value within what an
    // int can hold.
    return static_cast<int>(std::trunc(std::clamp(value, 0.0, kAmountMax)));
}

KitJson partObject(const Track& part) {
    KitJson object = KitJson::object();
    object["role"] = roleLabel(part.role);
    object["id"] = part.id;
    object["sample"] = part.sample;
    // Widening to double is exact, so a finite value in range reads back as the same float. A
    // non-finite one is written as null and loads as if missing.
    for (const ShapeField& shape : kShapeFields) object[shape.key] = static_cast<double>(part.*shape.field);
    object["layer"] = part.layer;
    return object;
}

// Every check comes before the first write, so a false return leaves the part untouched. Malformed
// entries and ids the loop lacks are not counted; a known part whose sound is unusable counts as
// missing.
bool applyKitPart(const KitJson& entry, Loop& loop, const Catalog& catalog, std::int32_t lib, KitLoadCounts& counts) {
    if (!entry.is_object()) return false;
    const auto id = entry.find("id");
    const auto sample = entry.find("sample");
    if (id == entry.end() || sample == entry.end() || !id->is_string() || !sample->is_string()) return false;
    Track* part = findTrack(loop, id->get<std::string>());
    if (!part) return false;

    const std::string resolved = resolveSoundRef(catalog, sample->get<std::string>(), lib);
    const std::int32_t index = resolved.empty() ? -1 : catalog.indexOf(resolved);
    // A sound of another category is refused like an unknown one, so a part keeps its category.
    if (index < 0 || catalog.entries[static_cast<std::size_t>(index)].category != part->category) {
        ++counts.missing;
        return false;
    }
    part->sample = resolved;
    // The group follows the new sound, since `swapKickForKey` looks for replacements within the
    // part's group.
    part->group = catalog.entries[static_cast<std::size_t>(index)].groupName();
    for (const ShapeField& shape : kShapeFields) {
        const float fallback = shape.keepCurrent ? part->*shape.field : shape.fallback;
        part->*shape.field = jsonNumberInRange(entry, shape.key, fallback, shape.min, shape.max);
    }

    const auto layer = entry.find("layer");
    if (layer != entry.end() && layer->is_string() && !layer->get<std::string>().empty()) {
        const std::string saved = layer->get<std::string>();
        const std::string layerId = resolveSoundRef(catalog, saved, lib);
        if (!layerId.empty()) {
            part->layer = layerId;
        } else {
            // Keeps the unresolved layer as a reference tagged with the kit's library number
            // instead of dropping it. The part still loads, so one entry can raise both counts.
            part->layer = makeLibRef(lib, saved);
            ++counts.missing;
        }
    } else {
        part->layer.clear();
    }
    // The lock also stops `swapKickForKey` from trading a loaded kick for one in the key.
    part->lock_sample = true;
    ++counts.loaded;
    return true;
}

}  // namespace

// `fallback` is returned as it is, without being limited to the range.
float jsonNumberInRange(const nlohmann::json& object, const std::string& key, float fallback, float min, float max) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    const double value = it->get<double>();
    if (!std::isfinite(value)) return fallback;
    // Limited in double first: a value beyond the float range has no float to convert to.
    if (value > max) return max;
    if (value < min) return min;
    return static_cast<float>(value);
}

std::string kitFileText(const Loop& loop, const Catalog* catalog) {
    KitJson doc = KitJson::object();
    doc["product"] = kKitProduct;
    doc["version"] = kKitVersion;
    // Without a catalog, or with one below version 3, the kit is marked 2.
    doc["lib"] = catalog && catalog->library_version >= 3 ? 3 : 2;
    doc["genre"] = loop.genre;
    KitJson parts = KitJson::array();
    for (const Track& part : loop.tracks) parts.push_back(partObject(part));
    doc["parts"] = std::move(parts);
    doc["room"] = loop.room;
    doc["sidechain"] = loop.sidechain;
    // The replace handler puts a substitute character for invalid UTF-8, where the default would
    // throw.
    return doc.dump(kKitIndent, ' ', false, KitJson::error_handler_t::replace);
}

bool saveKitFile(const std::filesystem::path& path, const Loop& loop, const Catalog* catalog, std::string& message) {
    const bool ok = platform::writeFileAtomically(path, kitFileText(loop, catalog));
    message = ok ? kKitSaved : kKitSaveFailed;
    return ok;
}

// `kit` is assigned only on success. Size and nesting depth are checked before the parser sees the
// text.
bool readKitFile(const std::filesystem::path& path, KitFile& kit, std::string& message) {
    std::string text;
    if (!platform::readFileLimited(path, text, kKitMaxBytes) || !withinJsonDepth(text)) {
        message = kKitNotAKit;
        return false;
    }
    // With exceptions off, broken JSON yields a discarded value, which fails the `is_object` test
    // below.
    KitJson doc = KitJson::parse(text, nullptr, false);
    const bool usable = doc.is_object() && doc.contains("product") && doc["product"].is_string() &&
                        doc["product"].get<std::string>() == kKitProduct && doc.contains("parts") &&
                        doc["parts"].is_array();
    if (!usable) {
        message = kKitNotAKit;
        return false;
    }
    kit.doc = std::move(doc);
    return true;
}

// Expects a document accepted by `readKitFile`: `at` throws when "parts" is missing. Room and
// sidechain are applied even if no part matched.
KitLoadCounts applyKit(const KitFile& kit, Loop& loop, const Catalog& catalog) {
    KitLoadCounts counts;
    const auto lib = static_cast<std::int32_t>(kitLib(kit.doc));
    for (const KitJson& entry : kit.doc.at("parts")) applyKitPart(entry, loop, catalog, lib, counts);
    loop.room = kitAmount(kit.doc, "room", loop.room);
    loop.sidechain = kitAmount(kit.doc, "sidechain", loop.sidechain);
    return counts;
}

// With 7 loaded and 1 missing: "Kit loaded: 7 parts, 1 sounds not in this library. Sounds locked."
std::string kitLoadedMessage(const KitLoadCounts& counts) {
    std::string message = "Kit loaded: " + std::to_string(counts.loaded) + " parts";
    if (counts.missing != 0) message += ", " + std::to_string(counts.missing) + " sounds not in this library";
    return message + ". Sounds locked.";
}

bool saveKit(const std::filesystem::path& path, const Loop* loop, const Catalog* catalog, std::string& message) {
    if (!loop) {
        message = kKitNothingToSave;
        return false;
    }
    return saveKitFile(path, *loop, catalog, message);
}

bool loadKit(const std::filesystem::path& path, Loop* loop, const Catalog* catalog,
             const std::function<void()>& beforeChange, std::string& message, KitLoadCounts* counts) {
    if (!loop || !catalog) {
        message = kKitNeedsLoop;
        return false;
    }
    KitFile kit;
    if (!readKitFile(path, kit, message)) return false;
    // Called once the file is known to be usable and before the loop is touched, so a rejected
    // file does not trigger it.
    if (beforeChange) beforeChange();
    const KitLoadCounts applied = applyKit(kit, *loop, *catalog);
    if (counts) *counts = applied;
    message = kitLoadedMessage(applied);
    // False when no part took a sound, although room, sidechain and `message` may have changed by
    // then.
    return applied.loaded > 0;
}

}  // namespace km
