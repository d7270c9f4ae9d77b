// A second copy of the deterministic math, built without optimisation (see tests/CMakeLists.txt),
// in a namespace of its own so it does not clash with the library's copy.
#include <bit>
#include <cstdint>
#include <limits>

#include "det_math_digest.h"
#include "model/det_math.h"

namespace unoptimised {
#include "model/det_math.cpp"
}  // namespace unoptimised

namespace km::test {

std::uint64_t detMathDigestUnoptimised() {
    namespace m = unoptimised::km;
    return detMathDigest({m::detExp, m::detLog, m::detSin, m::detCos, m::detPow});
}

}  // namespace km::test
