#pragma once

#include <cstddef>

namespace Mivo {

// Longest text FormatScientific writes ("-1.797693e+308" has 14); a generous bound.
inline constexpr std::size_t kScientificMaxChars = 24;

// Writes v exactly as the C library's "%e" (precision 6) writes it in the classic C locale:
// "1.000000e+00", "-5.000000e-01", "1.000000e+100", "inf", "-inf", "nan", "-nan", "-0.000000e+00".
// Returns the end of the text; writes no terminator. Never allocates, never looks at the locale.
char* FormatScientific(double v, char* out);

}  // namespace Mivo
