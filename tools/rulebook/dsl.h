// Building blocks of the rulebook sources: weight lists, step strings, patterns and style parts,
// written so that a groove reads at a glance ("9...9...9...9..." is a four-on-the-floor kick).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace km::rulebook {

using Json = nlohmann::ordered_json;

// A weight table in the order written: "Kick_Techno_Modern 40, Kick_Techno_Classic 25".
using Weights = std::vector<std::pair<std::string, double>>;
Weights weights(std::string_view text);
// A number as the text writes it: whole values without a fraction.
Json num(double value);
Json toJson(const Weights& table);

// One hit; the step counts from 1 as the rulebook text does.
struct Hit {
    int step;
    int velocity;
};

// One bar of a pattern. `width` is the length of the step string it came from (0 for a hit
// list), so a style can check that the bar was written for its grid.
struct Bar {
    std::vector<Hit> hits;
    int width = 0;
};

// Step velocities: digits 1..9 are 46, 55, 64, 73, 82, 91, 100, 109 and 118; 'X' is 118,
// 'x' 100, 'o' 82 and 'g' 55; '.' is a rest; blanks and '|' only group the steps.
int velocityOf(char symbol);

// A bar written either as a step string ("9...9...9...9...") or, when the text holds a ':',
// as a hit list of step:velocity tokens ("1:118 5:118 15:46").
Bar bar(std::string_view text);

struct Pattern {
    std::string name;
    double weight = 1;
    std::vector<Bar> bars;
};

Pattern pattern(std::string name, double weight, std::string_view bar1);
Pattern pattern(std::string name, double weight, std::string_view bar1, std::string_view bar2);

// One part of a patterns-engine style. The fluent setters keep the sources short:
//   part("kick", "kick", "KICK").fam("Kick_Techno_Modern 40, ...").gainPct(100).straight()
//       .pat("four", 8, "9...9...9...9...")
struct Part {
    std::string id;
    std::string role;
    std::string category;
    double presence = 100;
    Weights families;   // library-2 groups
    Weights families3;  // library-3 groups for rule pack wp2; derived from `families` when empty
    std::vector<Pattern> patterns;
    double vary = 30;
    bool swing = true;
    bool fixed = false;
    double gain = 30;
    std::string excludes;

    Part& fam(std::string_view text);
    Part& fam3(std::string_view text);
    Part& pres(double percent);
    Part& gainPct(double percent);
    Part& straight();
    Part& swung();  // takes the loop's swing again, for a part built from a straight one
    Part& fixedRhythm();
    Part& noVary();
    Part& excl(std::string partId);
    Part& pat(std::string name, double weight, std::string_view bar1);
    Part& pat(std::string name, double weight, std::string_view bar1, std::string_view bar2);
};

Part part(std::string id, std::string role, std::string category);

Json toJson(const Pattern& p);
Json toJson(const Part& p, const Weights& families);

}  // namespace km::rulebook
