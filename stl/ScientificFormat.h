// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace Mivo {

// Longest text FormatScientific writes ("-1.797693e+308" has 14); a generous bound.
inline constexpr std::size_t kScientificMaxChars = 24;

// Writes v exactly as the C library's "%e" (precision 6) writes it in the classic C locale:
// "1.000000e+00", "-5.000000e-01", "1.000000e+100", "inf", "-inf", "nan", "-nan", "-0.000000e+00".
// Returns the end of the text; writes no terminator. Never allocates, never looks at the locale.
char* FormatScientific(double v, char* out);

// x, y and z as FormatScientific writes them, a space after the first two and '\n' after the
// last: one line of an ASCII STL facet (at most 3 * kScientificMaxChars + 3 characters).
char* FormatScientificLine(double x, double y, double z, char* out);

// The same line for values known only to a relative 2^-40: written, and its end returned, when
// every double of each value's sign within 2^-40 of its magnitude has that value's text; nullptr
// when one may not, or a value is subnormal, inf or nan (having written part of the line).
char* FormatScientificLineIfClear(double x, double y, double z, char* out);

}  // namespace Mivo
