/*
 * Turns short text notations into rulebook data and that data into JSON. Weight lists and bars of
 * hits are parsed as soon as a Part is built, through setters that return the part so calls can be
 * chained, and malformed text stops the build with a runtime_error quoting it. The toJson
 * overloads then nest: a part writes its patterns, a pattern its bars, and numbers that may be
 * fractional pass through num.
 */
#include "dsl.h"

#include <cctype>
#include <stdexcept>

namespace km::rulebook {

namespace {

// The result is a view into the caller's text, so it must not outlive it. The unsigned char cast
// is needed because isspace is undefined for negative char values.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

double number(std::string_view text, std::string_view context) {
    const std::string s(trim(text));
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(s, &used);
    } catch (const std::exception&) {
        // Zero can't match the length of a non-empty string, so the check below rejects it; an
        // empty string needs its own test there.
        used = 0;
    }
    // stod stops at the first character it can't use, so "12x" parses as 12 with used at 2 of 3
    // and is refused here.
    if (s.empty() || used != s.size()) throw std::runtime_error("bad number in \"" + std::string(context) + "\"");
    return value;
}

}  // namespace

Weights weights(std::string_view text) {
    Weights table;
    while (!trim(text).empty()) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        // Splitting at the last space lets a name hold spaces: "Big Room 30" gives "Big Room" and
        // 30. An empty item between two commas has no space and throws.
        const auto space = item.rfind(' ');
        if (space == std::string_view::npos) throw std::runtime_error("weight without a name: " + std::string(item));
        table.emplace_back(std::string(trim(item.substr(0, space))), number(item.substr(space + 1), item));
    }
    return table;
}

// Whole values become JSON integers, so 30.0 is stored as 30 while 12.5 stays a double.
Json num(double value) {
    if (value == static_cast<double>(static_cast<long long>(value)) && value > -1e15 && value < 1e15) {
        return static_cast<long long>(value);
    }
    return value;
}

Json toJson(const Weights& table) {
    Json out = Json::object();
    for (const auto& [name, weight] : table) {
        // Parsing keeps duplicates, and a second assignment to the key would silently replace the
        // first weight.
        if (out.contains(name)) throw std::runtime_error("weight named twice: " + name);
        out[name] = num(weight);
    }
    return out;
}

// Digits climb by 9 from 46, so '7' equals 'x' at 100 and '9' equals 'X' at 118. Zero means the
// symbol is unknown.
int velocityOf(char symbol) {
    if (symbol >= '1' && symbol <= '9') return 46 + 9 * (symbol - '1');
    switch (symbol) {
    case 'X': return 118;
    case 'x': return 100;
    case 'o': return 82;
    case 'g': return 55;
    default: return 0;
    }
}

Bar bar(std::string_view text) {
    Bar out;
    // A colon anywhere selects the list form, "1:100 7:80", which leaves width at its default.
    if (text.find(':') != std::string_view::npos) {
        while (!trim(text).empty()) {
            text = trim(text);
            const auto space = text.find(' ');
            const std::string_view token = text.substr(0, space);
            text = space == std::string_view::npos ? std::string_view() : text.substr(space);
            const auto colon = token.find(':');
            if (colon == std::string_view::npos) throw std::runtime_error("hit without velocity: " + std::string(token));
            out.hits.push_back({static_cast<int>(number(token.substr(0, colon), token)),
                                static_cast<int>(number(token.substr(colon + 1), token))});
        }
        return out;
    }
    int step = 0;
    for (const char c : text) {
        if (c == ' ' || c == '|') continue;
        // Steps count from 1 and rests count too, while spaces and bar lines don't: "x.|g." gives
        // hits at 1 and 3 and width 4.
        ++step;
        if (c == '.') continue;
        const int velocity = velocityOf(c);
        if (velocity == 0) throw std::runtime_error("unknown step symbol in \"" + std::string(text) + "\"");
        out.hits.push_back({step, velocity});
    }
    out.width = step;
    return out;
}

Pattern pattern(std::string name, double weight, std::string_view bar1) {
    return Pattern{std::move(name), weight, {bar(bar1)}};
}

Pattern pattern(std::string name, double weight, std::string_view bar1, std::string_view bar2) {
    return Pattern{std::move(name), weight, {bar(bar1), bar(bar2)}};
}

Part part(std::string id, std::string role, std::string category) {
    Part p;
    p.id = std::move(id);
    p.role = std::move(role);
    p.category = std::move(category);
    return p;
}

Part& Part::fam(std::string_view text) {
    families = weights(text);
    return *this;
}

Part& Part::fam3(std::string_view text) {
    families3 = weights(text);
    return *this;
}

Part& Part::pres(double percent) {
    presence = percent;
    return *this;
}

Part& Part::gainPct(double percent) {
    gain = percent;
    return *this;
}

Part& Part::straight() {
    swing = false;
    return *this;
}

Part& Part::swung() {
    swing = true;
    return *this;
}

Part& Part::fixedRhythm() {
    fixed = true;
    return *this;
}

Part& Part::noVary() {
    vary = 0;
    return *this;
}

Part& Part::excl(std::string partId) {
    excludes = std::move(partId);
    return *this;
}

// Appends, unlike the setters above, which replace the earlier value.
Part& Part::pat(std::string name, double weight, std::string_view bar1) {
    patterns.push_back(pattern(std::move(name), weight, bar1));
    return *this;
}

Part& Part::pat(std::string name, double weight, std::string_view bar1, std::string_view bar2) {
    patterns.push_back(pattern(std::move(name), weight, bar1, bar2));
    return *this;
}

Json toJson(const Pattern& p) {
    Json bars = Json::array();
    for (const Bar& b : p.bars) {
        Json hits = Json::array();
        for (const Hit& h : b.hits) hits.push_back(Json::array({h.step, h.velocity}));
        bars.push_back(std::move(hits));
    }
    return Json{{"name", p.name}, {"w", num(p.weight)}, {"bars", std::move(bars)}};
}

// The caller picks which weight table goes out under "families"; the part's own tables are not
// read here.
Json toJson(const Part& p, const Weights& families) {
    Json out;
    out["id"] = p.id;
    out["role"] = p.role;
    out["presence"] = num(p.presence);
    out["category"] = p.category;
    out["families"] = toJson(families);
    out["gain"] = num(p.gain);
    out["swing"] = p.swing;
    out["fixed"] = p.fixed;
    out["vary"] = num(p.vary);
    if (!p.excludes.empty()) out["excludes"] = p.excludes;
    Json patterns = Json::array();
    for (const Pattern& pattern : p.patterns) patterns.push_back(toJson(pattern));
    out["patterns"] = std::move(patterns);
    return out;
}

}  // namespace km::rulebook
