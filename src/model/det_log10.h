// The deterministic base-10 logarithm of the sound measures: fdlibm's log10 reduction over the
// deterministic natural logarithm, so the same sound gives the same bits everywhere.
#pragma once

namespace km {

// 0 gives -infinity, a negative input NaN, infinity and NaN themselves.
double detLog10(double x);

}  // namespace km
