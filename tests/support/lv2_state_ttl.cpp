/*
 * Finds the state property's base64 literal in Turtle text by plain search, and can strip it down
 * to the bare base64.
 */
#include "support/lv2_state_ttl.h"

namespace kmtest {

std::string stateLiteral(const std::string& ttl) {
    const std::string property = "#state> ";
    const std::string type = "^^xsd:base64Binary";
    for (std::size_t at = ttl.find(property); at != std::string::npos; at = ttl.find(property, at + 1)) {
        const std::size_t start = at + property.size();
        // A match that is not followed by a quoted literal of the right type is passed over and
        // the search goes on behind it.
        if (ttl.compare(start, 1, "\"") != 0) continue;
        const std::string quotes = ttl.compare(start, 3, "\"\"\"") == 0 ? "\"\"\"" : "\"";
        // Base64 has no quote character, so the first quote after the opening ones must begin the
        // closing ones.
        const std::size_t close = ttl.find('"', start + quotes.size());
        if (close == std::string::npos || ttl.compare(close, quotes.size(), quotes) != 0) continue;
        const std::size_t end = close + quotes.size();
        if (ttl.compare(end, type.size(), type) == 0) return ttl.substr(start, end - start);
    }
    return {};
}

std::string stateChunkText(const std::string& ttl) {
    std::string text;
    for (const char c : stateLiteral(ttl))
        if (c != '"' && c != '\n' && c != ' ') text += c;
    return text;
}

}  // namespace kmtest
