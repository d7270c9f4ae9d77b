// The rulebook text compiled into the program (resources/rules.json, embedded by the build).
#pragma once

#include <cstddef>

namespace km::embedded {

extern "C++" const unsigned char rulesJson[];
extern "C++" const std::size_t rulesJsonSize;  // the file's own length, without the guard byte

}  // namespace km::embedded
