// Sine and cosine that give the same bits on every platform, so the Linux and the Windows host
// hand the effect identical values (the C libraries differ in the last bit for some arguments,
// e.g. mingw-w64's x87-based sin near multiples of pi).
#pragma once

namespace lumivane::standalone {

// Error below one unit in the last place for every finite argument; NaN for NaN and infinities.
double HostSin(double x);
double HostCos(double x);

}  // namespace lumivane::standalone
