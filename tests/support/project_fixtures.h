// Loops for the project text tests: one that sets every conditional key, the largest the program
// writes, and random loops drawn from the values a project text can hold.
#pragma once

#include "model/loop.h"
#include "model/rng.h"

namespace kmtest {

// Sets every key the writer writes only under a condition (tempo locked, master effect on).
km::Loop fullProjectLoop();

// As large as the program makes a loop: the full loop with 64 parts of every note four bars of 32
// steps hold (bars 3 and 4 again), the most note slots and fill edits, the longest names and two
// warnings a part.
km::Loop largestProjectLoop();

// A random loop in the canonical form the text keeps: every value within the reader's ranges,
// and nothing the format leaves out (a master algorithm without an amount, a PUMP scale without
// per-part processing, bars 3-4 notes without "bars34", derived reverse lengths, note marks).
km::Loop randomProjectLoop(km::Rng& rng);

}  // namespace kmtest
