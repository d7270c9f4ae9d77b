// An X server of the tests' own: Xvfb on a free display (it picks one itself), started on first
// use, with DISPLAY pointing at it, and stopped when the test process ends.
#pragma once

#include <string>

namespace kmtest {

// The display (":N"); empty, with the reason in `why`, when Xvfb cannot be started.
std::string xvfbDisplay(std::string* why = nullptr);

}  // namespace kmtest
