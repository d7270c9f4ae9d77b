// What the processor the program runs on offers beyond the instructions the build assumes.
#pragma once

namespace km {

// Whether AVX can be used (checked once).
bool processorHasAvx();

// Whether AVX-512 with its 128- and 256-bit forms (F and VL) can be used (checked once).
bool processorHasAvx512();

// The widest instructions the vector paths may take. Every path gives the same bits, so lowering
// it changes only speed; tests lower it to run the paths this processor would not take.
enum class VectorCeiling { Sse2, Avx, Avx512 };
void setVectorCeiling(VectorCeiling ceiling);

}  // namespace km
