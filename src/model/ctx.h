// The context every generation and edit receives: which rulebook, which genre, which catalog,
// and two per-call values. It owns nothing it points to.
#pragma once

namespace km {

class Rules;
struct Style;
class Catalog;

struct Ctx {
    const Rules* rules = nullptr;
    const Style* style = nullptr;
    const Catalog* catalog = nullptr;
    int own_share = -1;  // percent of sample picks from the user's own sounds; -1 no split
    float bpm = 0.0f;    // tempo of the loop being built; 0 when unknown

    // Rule-pack switches; each requires the one before it.
    bool wp2Active() const;
    bool wp3Active() const;
    bool wp5Active() const;
    bool wp6SwingActive() const;
    bool p27Active() const;

    int wp2RulesVersion() const;
    // The rules version a loop made under this context records: 4..8 by the deepest pack, else 3.
    int rulesVersion() const;
};

}  // namespace km
