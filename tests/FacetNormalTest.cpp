// The binary writer's fast normalisation must give the floats that the host's would, bit for bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "host/NumericConverter.h"
#include "hostmodel/PolygonMesh.h"
#include "stl/FacetNormal.h"

namespace Mivo::Test {
namespace {

std::uint32_t Bits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Both forms: one vector at a time, and the writer's batches (two at a time, so that every
// vector meets neighbours that take the other way).
void ExpectAsTheHost(const std::vector<Vector>& crosses) {
  const std::unique_ptr<float[][3]> batched(new float[crosses.size()][3]);
  constexpr int kBatch = 15;  // odd: a batch ends with a vector on its own
  for (std::size_t k = 0; k < crosses.size(); k += kBatch)
    FloatFacetNormals(&crosses[k],
                      static_cast<int>(std::min<std::size_t>(kBatch, crosses.size() - k)),
                      &batched[k]);
  for (std::size_t k = 0; k < crosses.size(); ++k) {
    const Vector& cross = crosses[k];
    float single[3];
    FloatFacetNormal(cross, single);
    const UnitVector unit = UnitVector::Normalise(cross);
    const double host[3] = {unit.X(), unit.Y(), unit.Z()};
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t expected = Bits(NumericConverter::DoubleToFloat(host[i]));
      ASSERT_EQ(Bits(single[i]), expected)
          << cross.X() << " " << cross.Y() << " " << cross.Z() << " component " << i;
      ASSERT_EQ(Bits(batched[k][i]), expected)
          << cross.X() << " " << cross.Y() << " " << cross.Z() << " component " << i << ", batched";
    }
  }
}

TEST(FacetNormalTest, FastNormalsAreTheHostsFloats) {
  const double inf = std::numeric_limits<double>::infinity();
  const Vector awkward[] = {
      {0, 0, 0},     {0, 0, 1e-320},  {1e-200, 1e-200, 0}, {1e200, -1e200, 1},   {3, 4, 0},
      {1, 1, 1},     {-0.0, 0, -5},   {inf, 0, 0},         {std::nan(""), 1, 1}, {1e-160, 0, 0},
      {1e160, 1, 0}, {0.1, 0.2, 0.3},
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
  }
  ExpectAsTheHost(crosses);
}

std::uint64_t Bits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return bits;
}

// The cross product that the writers normalise is the host's a x b (b x a when clockwise), to the
// bit and to the sign of a zero, whichever way the processor computes it.
TEST(FacetNormalTest, CrossProductIsTheHostsToTheBit) {
  std::mt19937_64 random(11);
  // Few distinct values, signed zeros among them: equal products, zero differences and exact
  // cancellations come up often.
  const double values[] = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -2.5, 1e-300, -7e10, 0.1};
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_real_distribution<double> any(-100.0, 100.0);
  for (int clockwise = 0; clockwise < 2; ++clockwise) {
    HostModel::PolygonMesh mesh(UTF8String("mesh"));
    mesh.SetClockwise(clockwise);
    for (int k = 0; k < 20000; ++k) {
      const bool coarse = k % 2 == 0;
      std::uint32_t corner[3];
      for (std::uint32_t& c : corner) {
        const auto value = [&] { return coarse ? values[pick(random)] : any(random); };
        const double x = value(), y = value(), z = value();
        c = mesh.AddVertex(x, y, z);
      }
      mesh.AddPolygon(corner, 3);
    }
    const IPolygonMesh& host = mesh;
    for (std::uint32_t i = 0; i < host.PolygonCount(); ++i) {
      const IPolygon* triangle = nullptr;
      host.GetPolygon(i, triangle);
      const std::uint32_t* c = triangle->VertexIndices();
      const Vector p0 = host.VertexPosition(c[0]), p1 = host.VertexPosition(c[1]),
                   p2 = host.VertexPosition(c[2]);
      const Vector a(p1.X() - p0.X(), p1.Y() - p0.Y(), p1.Z() - p0.Z());
      const Vector b(p2.X() - p0.X(), p2.Y() - p0.Y(), p2.Z() - p0.Z());
      const Vector expected = clockwise ? b * a : a * b;
      const Vector got = FacetCross(host, *triangle);
      ASSERT_EQ(Bits(got.X()), Bits(expected.X())) << "polygon " << i;
      ASSERT_EQ(Bits(got.Y()), Bits(expected.Y())) << "polygon " << i;
      ASSERT_EQ(Bits(got.Z()), Bits(expected.Z())) << "polygon " << i;
    }
  }
}

}  // namespace
}  // namespace Mivo::Test
