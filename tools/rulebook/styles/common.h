// What the styles of one family share: fill habits, accent curves, PUMP tables, crash banks, ear
// candy and the banks a family never uses. The family sources start every style from these and
// then write what makes the genre itself.
#pragma once

#include <string>
#include <vector>

#include "style_def.h"

namespace km::rulebook {

enum class Family {
    House,
    Techno,
    Trance,
    HardDance,
    BreaksBass,
    HipHop,
    Latin,
    Africa,
    Arabic,
    SouthAsia,
    DiscoFunk,
    PopRock,
    DowntempoJazz,
};

const char* familyName(Family family);

// A style of the family with its name, tempo, swing and description, the family's fill habits and
// rule-pack defaults; wp6 swing follows the style's own swing.
StyleDef makeStyle(Family family, std::string id, std::string name, Tempo tempo, Swing swing, std::string description);

// Fill weights in kind order (snare_roll, tom_run, cymbal_swell, kick_drop, half_time, stutter,
// open_hat_lift, clap_flam, clap_run, perc_run, hat_roll).
std::array<double, 11> fillWeights(std::string_view text);

// Accent curves over a 16-step bar: velocity factors per step for hats, shakers, rides and the
// mid and high percussion.
std::vector<double> accentOffbeat16();   // house: the "and" of each beat leads
std::vector<double> accentDownbeat16();  // techno, trance: the beat leads, the sixteenths fall back
std::vector<double> accentSwing16();     // garage and hip-hop: the "a" of each beat is ghosted
std::vector<double> accentClave16();     // Latin: the tresillo positions lead
// Any grid: the first step of each beat leads, the rest fall back to `rest` percent.
std::vector<double> accentBeats(int stepsPerBar, int beatSteps, double lead, double rest);

// PUMP defaults per role (chance %, amount range %): a club table, a harder one for techno and
// trance, a gentle one for downtempo and organic styles.
std::vector<std::pair<std::string, RolePump>> pumpClub();
std::vector<std::pair<std::string, RolePump>> pumpHard();
std::vector<std::pair<std::string, RolePump>> pumpGentle();

// Crash banks of rule pack wp3.
Weights crashElectronic();
Weights crashAcoustic();
Weights crashLoFi();
Weights crashMinimal();

// An ear-candy entry with the usual bank, role and level of its name.
EarCandy ear(const std::string& name, double pct);

// Sets the crash rule: four-bar chance, the p27 cap (-1 none) and the crash banks (empty: none).
void crashRule(StyleDef& style, double p4, double cap, const Weights& banks, double gain = 30);

}  // namespace km::rulebook
