// The binary writer's fast normalisation must give the floats that the host's would, bit for bit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/NumericConverter.h"
#include "stl/FacetNormal.h"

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

TEST(FacetNormalTest, FastNormalsAreTheHostsFloats) {
  const double inf = std::numeric_limits<double>::infinity();
  const Vector awkward[] = {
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
  };
  std::vector<Vector> crosses(std::begin(awkward), std::end(awkward));

  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-60, 60);
  for (int i = 0; i < 300000; ++i) {
    // Typical edges, edges of very different lengths, and near-axis normals whose small
    // components sit close to float rounding midpoints.
    crosses.emplace_back(unit(random), unit(random), unit(random));
    crosses.emplace_back(Vector(std::ldexp(unit(random), exponent(random)),
                                std::ldexp(unit(random), exponent(random)),
                                std::ldexp(unit(random), exponent(random))));
    crosses.emplace_back(1.0, unit(random) * 1e-7, unit(random) * 1e-3);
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

}  // namespace
}  // namespace Mivo::Test
