// SPDX-License-Identifier: MIT
// The writers' fast normalisation must give the floats that the host's would, bit for bit, and
// the text that printing the host's normal would, byte for byte.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/NumericConverter.h"
#include "stl/FacetNormal.h"
#include "stl/ScientificFormat.h"

namespace Mivo::Test {
namespace {

std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

void ExpectAsTheHost(const std::vector<Vector>& crosses) {
  for (const Vector& cross : crosses) {
    float fast[3];
    FloatFacetNormal(cross, fast);
    const UnitVector unit = UnitVector::Normalise(cross);
    const double host[3] = {unit.X(), unit.Y(), unit.Z()};
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(Bits(fast[i]), Bits(NumericConverter::DoubleToFloat(host[i])))
          << cross.X() << " " << cross.Y() << " " << cross.Z() << " component " << i;
  }
}

// Vectors either way must handle: zero, tiny, huge, non-finite, and some in between.
std::vector<Vector> AwkwardCrosses() {
  const double inf = std::numeric_limits<double>::infinity();
  return {
      {0, 0, 0},
      {0, 0, 1e-320},
      {1e-200, 1e-200, 0},
      {1e200, -1e200, 1},
      {3, 4, 0},
      {1, 1, 1},
      {-0.0, 0, -5},
      {inf, 0, 0},
      {std::nan(""), 1, 1},
      {1e-160, 0, 0},
      {1e160, 1, 0},
      {0.1, 0.2, 0.3},
      // Components whose floats are the smallest normal ones, or below them.
      {1, 0x1p-125, 0},
      {1, -0x1p-125, 0},
      {1, 0x1.fffffffffffffp-126, 0},
      {1, 1e-40, -1e-45},
      // Components that normalise to subnormal doubles, or to zero, or just above.
      {1e100, 1e-230, 0},
      {1e100, -1e-250, 1},
      {1e-5, 1e-320, 0},
      {1e150, 0x1p-1074, 0},
      {1, 0x1p-1022, -0x1p-1000},
      // The smallest subnormal over a length of about 2: one way rounds to zero, the other not.
      {0x1p-1074, 0x1.ffffffffffffdp+0, 0x1.d51e9a33f741p-25},
      {0x1p-1074, 0x1.ffffffffffffep+0, 0x1.497b37d00c8cdp-25},
  };
}

// Typical edges, edges of very different lengths, and near-axis normals.
void AddRandomCrosses(std::mt19937_64& random, std::vector<Vector>& crosses) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  crosses.emplace_back(unit(random), unit(random), unit(random));
  crosses.emplace_back(Vector(std::ldexp(unit(random), exponent(random)),
                              std::ldexp(unit(random), exponent(random)),
                              std::ldexp(unit(random), exponent(random))));
  crosses.emplace_back(1.0, unit(random) * 1e-7, unit(random) * 1e-3);
}

// A vector whose normalised first component is c, give or take a few ulps, at a random length.
Vector Normalising(std::mt19937_64& random, double c) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  const double scale = std::ldexp(1.0 + std::fabs(unit(random)), exponent(random));
  const double rest = std::sqrt(1 - c * c);
  const double share = unit(random);
  return Vector(c * scale, rest * share * scale, rest * std::sqrt(1 - share * share) * scale);
}

TEST(FacetNormalTest, FastNormalsAreTheHostsFloats) {
  std::vector<Vector> crosses = AwkwardCrosses();
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  for (int i = 0; i < 300000; ++i) {
    AddRandomCrosses(random, crosses);
    // A component that normalises to within a few ulps of a midpoint between two floats, where
    // the two ways of normalising may round apart.
    const float f = static_cast<float>(0.05 + 0.9 * std::fabs(unit(random)));
    const double midpoint = f + (std::nextafter(f, 2.0f) - f) / 2.0;
    const double scale = std::ldexp(1.0 + std::fabs(unit(random)), exponent(random));
    crosses.emplace_back(midpoint * scale, std::sqrt(1 - midpoint * midpoint) * scale, 0);
    // The same below the normal floats, whose midpoints lie higher up in the double's bits.
    const double tiny = std::ldexp(std::floor(std::ldexp(std::fabs(unit(random)), 23)) + 0.5, -149);
    crosses.emplace_back(std::sqrt(1 - tiny * tiny) * scale, tiny * scale, 0);
  }
  ExpectAsTheHost(crosses);
}

TEST(FacetNormalTest, AsciiNormalsAreTheHostsText) {
  std::vector<Vector> crosses = AwkwardCrosses();
  std::mt19937_64 random(8);
  std::uniform_int_distribution<long> anySeven(1000000, 9999999);
  std::uniform_int_distribution<int> exponent(-8, -1);
  for (int i = 0; i < 300000; ++i) {
    AddRandomCrosses(random, crosses);
    // A component that normalises to within a few ulps of a rounding boundary of "%e", where
    // the two ways of normalising may print apart.
    char decimal[40];
    std::snprintf(decimal, sizeof decimal, "%ld5e%d", anySeven(random), exponent(random) - 7);
    crosses.push_back(Normalising(random, std::strtod(decimal, nullptr)));
    crosses.push_back(Normalising(random, -std::strtod(decimal, nullptr)));
  }
  long mismatches = 0;
  for (const Vector& cross : crosses) {
    char fast[3 * kScientificMaxChars + 3];
    const std::string text(fast, FormatFacetNormal(cross, fast));
    const UnitVector unit = UnitVector::Normalise(cross);
    char host[3 * kScientificMaxChars + 3];
    std::snprintf(host, sizeof host, "%e %e %e\n", unit.X(), unit.Y(), unit.Z());
    if (text != host && ++mismatches <= 10) {
      ADD_FAILURE() << cross.X() << " " << cross.Y() << " " << cross.Z() << ": host " << host
                    << "fast " << text;
    }
  }
}

}  // namespace
}  // namespace Mivo::Test
