// The profile engine's figures of the closed hat, open hat, shaker and ride: one bar built by the
// figure's name, laid over two bars of 16 steps, the hats and shaker varied in bar 2.
#pragma once

#include <string>

#include "generator/figure.h"

namespace km {

struct Style;

// The figure name the style's weights give a role ("closed_hat", "open_hat", "shaker"), or the
// fallback when the style has no weights for it or none is positive (then no draw).
std::string profileFigureName(const Style& style, const std::string& roleName, const char* fallback, Rng& rng);

// Figures by name; an unknown name plays the role's plain figure under its own name.
Figure closedHatFigure(const std::string& name, Rng& rng);
Figure openHatFigure(const std::string& name, Rng& rng);
// `group` is the shaker's sample group: "_Soft" groups play a little quieter.
Figure profileShakerFigure(const Ctx& ctx, const std::string& name, const std::string& group, Rng& rng);

// "quarters", "eighths" or "offbeats", drawn by weights that depend on the ride's group.
Figure rideFigure(const std::string& group, Rng& rng);

}  // namespace km
