/*
 * Assembles the rulebook as one JSON value and lays it out as text. Every style gets its own
 * object, while the rule packs see only a filtered list, grouped by family. That list points into
 * the local style vector, which must stay unchanged until the last pack is built. The layout then
 * walks the value recursively, keeping short nested arrays on one line.
 */
#include "rulebook_text.h"

#include <set>
#include <stdexcept>

#include "sections.h"

namespace km::rulebook {

namespace {

// The families in the order their first style appears in the text; the rule packs list their
// styles family by family in this order.
const char* const kFamilies[] = {
    "House",           "Techno",  "Trance",           "Hard Dance",   "Breaks & Bass", "Hip-hop & Trap",
    "Latin & Caribbean", "Africa", "Arabic & Turkish", "South Asia",  "Disco & Funk",  "Pop & Rock",
    "Downtempo & Jazz",
};

// A style whose family is not in kFamilies drops out of the packs without an error, though it
// still appears under "styles". Within a family the order of the input is kept.
std::vector<const StyleDef*> packStyles(const std::vector<StyleDef>& styles) {
    std::vector<const StyleDef*> listed;
    for (const char* family : kFamilies) {
        for (const StyleDef& style : styles) {
            if (style.family == family && style.packs) listed.push_back(&style);
        }
    }
    return listed;
}

void layout(const Json& value, int indent, std::string& out);

// Allows arrays at most two deep: [[1, 7, 13], [5, 9]] is flat, while a third level or any object
// inside is not. An empty array counts as flat, an empty object does not.
bool isFlat(const Json& value) {
    if (!value.is_array()) return !value.is_object();
    for (const Json& element : value) {
        if (element.is_object()) return false;
        if (element.is_array()) {
            for (const Json& inner : element) {
                if (inner.is_structured()) return false;
            }
        }
    }
    return true;
}

void layoutFlat(const Json& value, std::string& out) {
    if (!value.is_array()) {
        out += value.dump();
        return;
    }
    out += '[';
    bool first = true;
    for (const Json& element : value) {
        if (!first) out += ", ";
        first = false;
        layoutFlat(element, out);
    }
    out += ']';
}

void layout(const Json& value, int indent, std::string& out) {
    if (isFlat(value)) {
        layoutFlat(value, out);
        return;
    }
    const bool object = value.is_object();
    // In practice this catches empty objects, since empty arrays have already gone out as flat.
    if (value.empty()) {
        out += object ? "{}" : "[]";
        return;
    }
    const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
    out += object ? "{\n" : "[\n";
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out += inner;
        if (object) {
            // Dumping the key as a JSON text adds the quotes and escapes special characters.
            out += Json(it.key()).dump();
            out += ": ";
        }
        layout(it.value(), indent + 2, out);
    }
    out += '\n';
    out += std::string(static_cast<std::size_t>(indent), ' ');
    out += object ? '}' : ']';
}

}  // namespace

Json buildRulebook() {
    const std::vector<StyleDef> styles = allStyles();
    Json styleObjects = Json::object();
    for (const StyleDef& style : styles) styleObjects[style.id] = styleSection(style);

    const std::vector<const StyleDef*> listed = packStyles(styles);
    Json root;
    root["schema_version"] = "0.7.0";
    root["library_version"] = 2;
    root["inventory_expected_total"] = 1526;
    root["inventory"] = inventorySection(library2Inventory());
    root["scan_rules"] = scanRulesSection();
    root["legacy_ids"] = legacyIdsSection();
    root["pattern_engine"] = patternEngineSection();
    root["styles"] = std::move(styleObjects);
    root["library3"] = library3Section();
    root["wp2"] = wp2Section(listed);
    root["wp3"] = wp3Section(listed);
    root["wp5"] = wp5Section(listed);
    root["wp6"] = wp6Section(listed);
    root["p27"] = p27Section(listed);
    return root;
}

std::string layoutJson(const Json& value) {
    std::string out;
    layout(value, 0, out);
    return out;
}

std::string rulebookText() {
    return layoutJson(buildRulebook()) + "\n";
}

}  // namespace km::rulebook
