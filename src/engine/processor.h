// What the processor the program runs on offers beyond the instructions the build assumes.
#pragma once

namespace km {

// Whether AVX can be used (checked once).
bool processorHasAvx();

}  // namespace km
