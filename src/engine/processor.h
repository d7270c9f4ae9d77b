// What the processor the program runs on offers beyond the instructions the build assumes.
#pragma once

namespace km {

// Whether AVX can be used (checked once).
bool processorHasAvx();

// Whether AVX-512 with its 128- and 256-bit forms (F and VL) can be used (checked once).
bool processorHasAvx512();

}  // namespace km
