// Deterministic exp, log, sin, cos and pow: IEEE double arithmetic in a fixed order (fdlibm's
// algorithms with a few deliberate differences), so generation and analysis give the same bits
// on every build and machine. Use these, never the platform's, wherever a result must repeat.
#pragma once

namespace km {

double detExp(double x);
double detLog(double x);
double detSin(double x);
double detCos(double x);
double detPow(double a, double b);

// 10 to the power x as exp(x ln 10); exactly 1, 10 and 100 for x = 0, 1 and 2 (levels in dB).
double detPow10(double x);

}  // namespace km
