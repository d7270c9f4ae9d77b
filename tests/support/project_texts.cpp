/*
 * Splices JSON text by plain string joins with no parsing or escaping, so callers must pass
 * well-formed pieces.
 */
#include "support/project_texts.h"

#include <string>

namespace kmtest {

std::string keyFlood(std::size_t keys) {
    std::string text = "{";
    // Twelve bytes a member cover the comma and a key number of up to six digits.
    text.reserve(keys * 12 + 2);
    for (std::size_t i = 0; i < keys; ++i) {
        if (i > 0) text += ',';
        text += "\"k" + std::to_string(i) + "\":0";
    }
    return text + "}";
}

std::string numberArray(std::size_t numbers) {
    std::string text(numbers * 2 + 1, ',');
    text[0] = '[';
    for (std::size_t i = 0; i < numbers; ++i) text[1 + 2 * i] = static_cast<char>('0' + i % 10);
    text.back() = ']';
    // Without numbers the single byte was overwritten and reads "]", so the text is replaced
    // whole.
    if (numbers == 0) text = "[]";
    return text;
}

std::string withLeadingMember(const std::string& projectText, const std::string& name, const std::string& value) {
    // The comma assumes that `projectText` begins with its brace and has a member of its own.
    return "{\"" + name + "\":" + value + "," + projectText.substr(1);
}

std::string withLeadingMembers(const std::string& projectText, const std::string& object) {
    if (object.size() <= 2) return projectText;
    return object.substr(0, object.size() - 1) + "," + projectText.substr(1);
}

}  // namespace kmtest
