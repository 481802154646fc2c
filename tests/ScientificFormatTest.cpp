// SPDX-License-Identifier: MIT
#include "stl/ScientificFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// FormatScientific must write what snprintf("%e") writes, byte for byte, for every double. The
// random sets below scale with MIVO_SCIENTIFIC_SOAK (a multiplier, default 1) for long runs.

namespace Mivo {
namespace {

std::string Reference(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%e", v);
  return text;
}

// FormatScientific's text; fails if it writes past kScientificMaxChars.
std::string Formatted(double v) {
  char text[kScientificMaxChars + 8];
  std::memset(text, '#', sizeof text);
  char* end = FormatScientific(v, text);
  for (std::size_t i = kScientificMaxChars; i < sizeof text; ++i) {
    if (text[i] != '#') ADD_FAILURE() << "wrote past kScientificMaxChars for " << Reference(v);
  }
  return std::string(text, end);
}

double FromBits(std::uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

long SoakFactor() {
  const char* text = std::getenv("MIVO_SCIENTIFIC_SOAK");
  const long factor = text ? std::atol(text) : 1;
  return factor > 0 ? factor : 1;
}

// Compares many values cheaply and reports the count and the first few mismatches.
class Comparison {
 public:
  ~Comparison() {
    EXPECT_EQ(mismatches_, 0) << "of " << compared_ << " values:" << examples_;
    std::printf("[          ] compared %ld values\n", compared_);
  }

  void Check(double v) {
    ++compared_;
    const std::string expected = Reference(v);
    const std::string actual = Formatted(v);
    if (actual == expected) return;
    if (++mismatches_ <= 10) {
      char bits[32];
      std::uint64_t b;
      std::memcpy(&b, &v, sizeof b);
      std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(b));
      examples_ += "\n  " + std::string(bits) + ": expected " + expected + ", got " + actual;
    }
  }

  // v and the doubles just below and above it.
  void CheckWithNeighbours(double v) {
    Check(v);
    Check(std::nextafter(v, -HUGE_VAL));
    Check(std::nextafter(v, HUGE_VAL));
  }

 private:
  long compared_ = 0;
  long mismatches_ = 0;
  std::string examples_;
};

struct NamedValue {
  const char* name;
  double value;
};

TEST(ScientificFormatTest, SpecialValuesMatchPrintf) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const NamedValue cases[] = {
      {"zero", 0.0},
      {"negative zero", -0.0},
      {"one", 1.0},
      {"minus one half", -0.5},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
      {"negative smallest subnormal", -std::numeric_limits<double>::denorm_min()},
      {"largest subnormal", DBL_MIN - std::numeric_limits<double>::denorm_min()},
      {"subnormal 1e-310", 1e-310},
      {"DBL_MIN", DBL_MIN},
      {"DBL_MAX", DBL_MAX},
      {"negative DBL_MAX", -DBL_MAX},
      {"DBL_EPSILON", DBL_EPSILON},
      {"FLT_MAX", FLT_MAX},
      {"FLT_MIN", FLT_MIN},
      {"FLT_TRUE_MIN", FLT_TRUE_MIN},
      {"FLT_EPSILON", FLT_EPSILON},
      {"9.9999995", 9.9999995},
      {"9.99999949999", 9.99999949999},
      {"9.99999950001", 9.99999950001},
      {"0.99999995", 0.99999995},
      {"999999.5", 999999.5},
      {"9999999.5 (tie, rounds up to 1e7)", 9999999.5},
      {"99999995 (tie)", 99999995.0},
      {"99999994.99", 99999994.99},
      {"1.0000005", 1.0000005},
      {"10.0000007 (just above a power of ten)", 10.0000007},
      {"1.00000007e-5", 1.00000007e-5},
      {"2.5e-7", 2.5e-7},
      {"1.5e-7", 1.5e-7},
      {"12345675 (tie, odd: up)", 12345675.0},
      {"12345665 (tie, even: down)", 12345665.0},
      {"1234.5625 (tie, even: down)", 1234.5625},
      {"1234.5675 (inexact)", 1234.5675},
      {"0.12345675 (inexact)", 0.12345675},
      {"1e99", 1e99},
      {"1e100", 1e100},
      {"9.9999999e99", 9.9999999e99},
      {"1e-99", 1e-99},
      {"1e-100", 1e-100},
      {"9.9999999e-100", 9.9999999e-100},
      {"1e308", 1e308},
      {"1e-308", 1e-308},
      {"1e-320", 1e-320},
      {"2^-1022", std::ldexp(1.0, -1022)},
      {"2^63", std::ldexp(1.0, 63)},
      {"2^64", std::ldexp(1.0, 64)},
      {"2^53 + 2", std::ldexp(1.0, 53) + 2},
      {"0.1", 0.1},
      {"1/3", 1.0 / 3.0},
      {"pi", 3.14159265358979323846},
      {"infinity", inf},
      {"negative infinity", -inf},
      {"NaN", nan},
      {"negative NaN", -nan},
      {"NaN with payload", FromBits(0x7ff0000000000001ull)},
      {"negative NaN with payload", FromBits(0xfff8000000000123ull)},
  };
  for (const NamedValue& c : cases) {
    EXPECT_EQ(Formatted(c.value), Reference(c.value)) << c.name;
  }
}

// Pins the reference itself: the text "%e" gives in this C library.
TEST(ScientificFormatTest, WritesExpectedText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.000000e+00"},
      {-0.5, "-5.000000e-01"},
      {-0.0, "-0.000000e+00"},
      {1e100, "1.000000e+100"},
      {std::numeric_limits<double>::denorm_min(), "4.940656e-324"},
      {-DBL_MAX, "-1.797693e+308"},
      {9.9999996, "1.000000e+01"},
      {12345675.0, "1.234568e+07"},
      {12345665.0, "1.234566e+07"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Reference(c.value), c.text);
    EXPECT_EQ(Formatted(c.value), c.text);
  }
}

TEST(ScientificFormatTest, RandomBitPatternsMatchPrintf) {
  std::mt19937_64 random(1);
  Comparison comparison;
  for (long i = 0, n = 1500000 * SoakFactor(); i < n; ++i) comparison.Check(FromBits(random()));
}

// Float data, as the writer mostly prints it: any float, and typical coordinates and normals.
TEST(ScientificFormatTest, WidenedFloatsMatchPrintf) {
  std::mt19937 random(2);
  std::uniform_real_distribution<float> coordinate(-2000.0f, 2000.0f);
  std::uniform_real_distribution<float> normal(-1.0f, 1.0f);
  Comparison comparison;
  for (long i = 0, n = 500000 * SoakFactor(); i < n; ++i) {
    const std::uint32_t bits = random();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    comparison.Check(f);
    comparison.Check(coordinate(random));
    comparison.Check(normal(random));
  }
}

// Seven-digit decimals (what "%e" prints), any eight-digit ones, and eight-digit ones ending in 5
// (halfway between two outputs: the rounding boundaries) with their neighbours; also the floats
// nearest to them. Every fourth has digits next to a power of ten, where the exponent changes.
TEST(ScientificFormatTest, DecimalsNearRoundingBoundariesMatchPrintf) {
  std::mt19937_64 random(3);
  std::uniform_int_distribution<long> anySeven(1000000, 9999999);
  std::uniform_int_distribution<long> nearPowerOfTen(-20, 20);
  const auto seven = [&](std::mt19937_64& r) {
    if (r() % 4 != 0) return anySeven(r);
    const long offset = nearPowerOfTen(r);
    return offset < 0 ? 10000000 + offset : 1000000 + offset;
  };
  std::uniform_int_distribution<int> anyExponent(-323, 301);
  std::uniform_int_distribution<int> usualExponent(-12, 12);
  Comparison comparison;
  for (long i = 0, n = 200000 * SoakFactor(); i < n; ++i) {
    const int exponent = i % 2 ? anyExponent(random) : usualExponent(random);
    char text[40];
    std::snprintf(text, sizeof text, "%lde%d", seven(random), exponent);
    const double decimal = std::strtod(text, nullptr);
    comparison.CheckWithNeighbours(decimal);
    comparison.Check(std::strtof(text, nullptr));
    std::snprintf(text, sizeof text, "%ld%de%d", seven(random), int(random() % 10), exponent - 1);
    comparison.Check(std::strtod(text, nullptr));
    comparison.Check(std::strtof(text, nullptr));
    std::snprintf(text, sizeof text, "%ld5e%d", seven(random), exponent - 1);
    const double midpoint = std::strtod(text, nullptr);
    comparison.CheckWithNeighbours(midpoint);
    comparison.Check(std::strtof(text, nullptr));
  }
}

// Integers, and exact ties: doubles whose exact value has eight significant digits ending in 5,
// T * 10^q with T = M * 5^a (so that 10^q for q >= -a keeps the value a binary fraction).
TEST(ScientificFormatTest, IntegersAndExactTiesMatchPrintf) {
  std::mt19937_64 random(4);
  Comparison comparison;
  for (long i = 0, n = 200000 * SoakFactor(); i < n; ++i) {
    comparison.Check(static_cast<double>(i));
    comparison.Check(static_cast<double>(static_cast<std::int64_t>(random())));
    comparison.Check(static_cast<double>(random() >> (random() % 64)));

    const int a = static_cast<int>(random() % 12);
    std::int64_t pow5 = 1;
    for (int j = 0; j < a; ++j) pow5 *= 5;
    const std::int64_t lowM = (10000000 + pow5 - 1) / pow5;
    const std::int64_t highM = 99999999 / pow5;
    std::int64_t m = lowM + static_cast<std::int64_t>(random() % (highM - lowM + 1));
    if (a == 0) m = m / 10 * 10 + 5;  // no factor 5 yet: make the last digit 5
    if (m % 2 == 0) m += m + 1 <= highM ? 1 : -1;
    const std::int64_t tie = m * pow5;  // odd, divisible by 5: ends in 5
    // Exact for q in [-a, 0]: tie / 5^-q * 2^q; for q > 0: tie * 5^q * 2^q while below 2^53.
    std::int64_t scaled = tie / pow5;
    int q = -a;
    const int steps = static_cast<int>(random() % 24);
    for (int j = 0; j < steps && scaled < (std::int64_t(1) << 53) / 5; ++j, ++q) scaled *= 5;
    comparison.CheckWithNeighbours(std::ldexp(static_cast<double>(scaled), q));
  }
}

// Every text the digits are built from: each leading three digits and each following four.
TEST(ScientificFormatTest, EveryDigitGroupMatchesPrintf) {
  Comparison comparison;
  for (int i = 0; i < 10000; ++i) {
    const int lead = 100 + i % 900;
    comparison.Check(static_cast<double>(lead * 10000 + i));
    comparison.Check(std::ldexp(lead * 10000 + i, -20));
  }
}

// A facet's line: three numbers, a space between them, a line end after the last.
TEST(ScientificFormatTest, LinesMatchPrintf) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  long mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const double x = FromBits(random()), y = coordinate(random), z = static_cast<float>(y);
    char expected[100], actual[3 * kScientificMaxChars + 3];
    std::snprintf(expected, sizeof expected, "%e %e %e\n", x, y, z);
    const std::string line(actual, FormatScientificLine(x, y, z, actual));
    if (line != expected && ++mismatches <= 5)
      ADD_FAILURE() << "expected " << expected << "got " << line;
  }
}

// The line for values known to a relative 2^-40: typical values are written, and ones whose text
// that uncertainty could change are refused, as are those the fast path cannot take.
TEST(ScientificFormatTest, ClearLinesAreWrittenOrRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;  // nullptr: refused
  } cases[] = {
      {1.0, "1.000000e+00"},
      {-0.5, "-5.000000e-01"},
      {1.0 / 3.0, "3.333333e-01"},
      {0.0, "0.000000e+00"},
      {-0.0, "-0.000000e+00"},
      {0.70710678118654752, "7.071068e-01"},
      {1e-300, "1.000000e-300"},
      {0.12345675, nullptr},  // the nearest double is 2^-60 of it from the rounding boundary
      {1.0000005, nullptr},
      {-9.9999995e-2, nullptr},
      {std::numeric_limits<double>::denorm_min(), nullptr},
      {DBL_MIN / 2, nullptr},
      {inf, nullptr},
      {-inf, nullptr},
      {std::numeric_limits<double>::quiet_NaN(), nullptr},
  };
  for (const auto& c : cases) {
    for (int position = 0; position < 3; ++position) {
      double v[3] = {0.5, 0.5, 0.5};
      v[position] = c.value;
      char text[3 * kScientificMaxChars + 3];
      char* end = FormatScientificLineIfClear(v[0], v[1], v[2], text);
      if (!c.text) {
        EXPECT_EQ(end, nullptr) << Reference(c.value) << " at " << position;
        continue;
      }
      ASSERT_NE(end, nullptr) << c.text << " at " << position;
      std::string expected = "5.000000e-01 5.000000e-01 5.000000e-01\n";
      expected.replace(13 * position, 12, "");
      expected.insert(13 * position, c.text);
      EXPECT_EQ(std::string(text, end), expected);
    }
  }
}

// Whatever the line takes, every value of its sign within a relative 2^-40 prints the same:
// it suffices to look at both ends of that interval, since the text of a value only grows with it.
TEST(ScientificFormatTest, ClearLinesHoldForEveryValueNearby) {
  std::mt19937_64 random(6);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<long> anySeven(1000000, 9999999);
  std::uniform_int_distribution<int> exponent(-30, 30);
  long taken = 0, wrong = 0;
  std::string examples;
  // Answers whether the line was refused.
  const auto check = [&](double v) {
    char text[3 * kScientificMaxChars + 3];
    char* end = FormatScientificLineIfClear(v, v, v, text);
    if (!end) return true;
    ++taken;
    const std::string expected = Reference(v);
    const std::string line = expected + " " + expected + " " + expected + "\n";
    const double delta = std::ldexp(std::fabs(v), -40);
    if (std::string(text, end) != line || Reference(v - delta) != expected ||
        Reference(v + delta) != expected) {
      if (++wrong <= 10) examples += "\n  " + expected;
    }
    return false;
  };
  long ordinary = 0, ordinaryRefused = 0;
  for (long i = 0, n = 300000 * SoakFactor(); i < n; ++i) {
    for (const double v :
         {FromBits(random()), unit(random), double(static_cast<float>(unit(random)))}) {
      ++ordinary;
      ordinaryRefused += check(v);
    }
    // Rounding boundaries of "%e" and values around them, up to far beyond 2^-40 away.
    char decimal[40];
    std::snprintf(decimal, sizeof decimal, "%ld5e%d", anySeven(random), exponent(random));
    const double boundary = std::strtod(decimal, nullptr);
    check(boundary);
    check(boundary * (1 + std::ldexp(unit(random), -30 - static_cast<int>(random() % 24))));
  }
  EXPECT_EQ(wrong, 0) << "of " << taken << " values taken:" << examples;
  // The fast path must stay the common one: apart from values near boundaries, it refuses only
  // inf, nan and subnormals (one random bit pattern in a thousand) and one value in 10^4 or so.
  EXPECT_LT(ordinaryRefused, ordinary / 100);
}

TEST(ScientificFormatTest, IgnoresDecimalCommaLocale) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  }
  const std::string localized = Reference(1.0);
  const std::string one = Formatted(1.0);
  const std::string tie = Formatted(12345675.0);  // decided by the library fallback
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(localized, "1,000000e+00");
  EXPECT_EQ(one, "1.000000e+00");
  EXPECT_EQ(tie, "1.234568e+07");
}

}  // namespace
}  // namespace Mivo
