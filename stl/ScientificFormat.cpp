// SPDX-License-Identifier: MIT
#include "stl/ScientificFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>

// The seven significant digits of a finite nonzero |v| are round(y) with y = |v| * 10^(6 - E),
// E = floor(log10 |v|). The fast path takes 10^k from a table of 64-bit mantissas whose relative
// error is below 2^-63 and keeps y with 38 bits below its point from the high half of a 128-bit
// product: less than 2^-37 from the true y. When the fraction of y lies farther than 2^-35 from
// one half, both sit on the same side of the rounding boundary and the digits are the correctly
// rounded ones. Otherwise std::to_chars decides: for exact ties (about one float coordinate in a
// thousand, being a short binary fraction) and values that close to one (about one random double
// in 10^10). It is exact, rounds ties to even as glibc does, and spells inf and nan (with their
// sign) as "%e" does. The digits go out four at a time from tables of text.

namespace Mivo {
namespace {

__extension__ typedef unsigned __int128 Uint128;

// 10^k ~= mant[k - kMinPow10] * 2^exp2[k - kMinPow10] with mant in [2^63, 2^64). The range covers
// every scale factor 10^(6 - E) of a double.
constexpr int kMinPow10 = -326;
constexpr int kMaxPow10 = 335;
constexpr int kPow10Count = kMaxPow10 - kMinPow10 + 1;
constexpr std::uint64_t kBit63 = std::uint64_t(1) << 63;

struct Pow10Table {
  std::uint64_t mant[kPow10Count];
  int exp2[kPow10Count];
};

// Rounds the working value m * 2^e (m in [2^127, 2^128)) to 64 bits into entry i.
constexpr void StorePow10(Pow10Table& table, int i, Uint128 m, int e) {
  std::uint64_t mant = std::uint64_t(m >> 64);
  e += 64;
  if ((std::uint64_t(m) & kBit63) != 0 && ++mant == 0) {
    mant = kBit63;
    ++e;
  }
  table.mant[i] = mant;
  table.exp2[i] = e;
}

// Walks from 1 by *10 and /10 in 128-bit precision. Each step truncates less than 2^-123 of the
// value, so after at most 335 steps the working value is within 2^-114 of the power of ten, and
// the rounded 64-bit mantissa within 2^-64 + 2^-114 < 2^-63.
constexpr Pow10Table MakePow10Table() {
  Pow10Table table{};
  const Uint128 top = Uint128(1) << 127;
  Uint128 m = top;
  int e = -127;
  for (int k = 0; k <= kMaxPow10; ++k) {
    StorePow10(table, k - kMinPow10, m, e);
    m = (m >> 3) * 5;  // m * 10 = (m / 8 * 5) * 2^4, and (m >> 3) * 5 < 2^128.
    e += 4;
    if (m < top) {
      m <<= 1;
      --e;
    }
  }
  m = top;
  e = -127;
  for (int k = 0; k >= kMinPow10; --k) {
    StorePow10(table, k - kMinPow10, m, e);
    m /= 10;
    while (m < top) {
      m <<= 1;
      --e;
    }
  }
  return table;
}

constexpr Pow10Table kPow10 = MakePow10Table();

// floor(log10(2^x)).
constexpr int FloorLog10Pow2(int x) {
  return (x * 315653) >> 20;
}

// ceil(log2 10^k). The table's exponents are floor(log2 10^k) unless rounding carried a mantissa
// up to 2^63, which FloorLog10Pow2Holds rules out; and only 10^0 is a power of two.
constexpr int CeilLog2Pow10(int k) {
  return k == 0 ? 0 : kPow10.exp2[k - kMinPow10] + 64;
}

// Proves FloorLog10Pow2 for every binary exponent of a double: the x with 10^k <= 2^x < 10^(k+1)
// run from CeilLog2Pow10(k) to CeilLog2Pow10(k + 1) - 1.
constexpr bool FloorLog10Pow2Holds() {
  for (int k = kMinPow10; k <= kMaxPow10; ++k) {
    if (k != 0 && kPow10.mant[k - kMinPow10] == kBit63) return false;
    if (k == kMaxPow10) break;
    if (FloorLog10Pow2(CeilLog2Pow10(k)) != k) return false;
    if (FloorLog10Pow2(CeilLog2Pow10(k + 1) - 1) != k) return false;
  }
  return CeilLog2Pow10(kMinPow10) <= -1074 && CeilLog2Pow10(kMaxPow10) > 1023;
}
static_assert(FloorLog10Pow2Holds(), "FloorLog10Pow2 must be exact for all doubles");

// y is kept as hi = y * 2^kPoint < 2^63. Margins around one half of y's fraction, in those
// units, within which the digits are left to the caller's fall-back: the error of the
// computation itself (below 2^-37) for exact values, and that and a relative 2^-40 of y (below
// 2^24.3 * 2^-40 < 2^-15.7) for values known only that well.
constexpr int kPoint = 38;
constexpr std::uint64_t kExactMargin = 8;                       // 2^-35
constexpr std::uint64_t kLooseMargin = std::uint64_t(1) << 23;  // 2^-15

// hi for the scale 10^(6 - k): m * 2^(x - 63) * mant * 2^exp2 = (m >> s) * mant * 2^(x - 63 + s +
// exp2), where the s that makes this exponent -64 - kPoint lies in [1, 6] (hi is at least 2^62
// before the shift and y below 2^24.3) and drops only zero bits: m holds at most 53 significant
// ones.
constexpr int ScaleShift(int x, int k) {
  return -kPoint - 1 - x - kPow10.exp2[6 - k - kMinPow10];
}

inline std::uint64_t Scaled(std::uint64_t m, int shift, std::uint64_t mant) {
  return std::uint64_t((Uint128(m >> shift) * mant) >> 64);
}

// Seven digits: the scale of each binade 2^x of the normal doubles, by its exponent field x + 1023:
// k = floor(log10 2^x), the mantissa of 10^(6 - k) and the shift for it.
struct Binade {
  std::uint64_t mant;
  int k;
  int shift;
};

struct BinadeTable {
  Binade binade[2047];
};

constexpr BinadeTable MakeBinadeTable() {
  BinadeTable table{};
  for (int biased = 1; biased < 2047; ++biased) {
    const int x = biased - 1023, k = FloorLog10Pow2(x);
    table.binade[biased] = {kPow10.mant[6 - k - kMinPow10], k, ScaleShift(x, k)};
  }
  return table;
}

constexpr BinadeTable kBinades = MakeBinadeTable();

// The seven significant digits and the decimal exponent of m * 2^(x - 63) (m with bit 63 set, so
// that 2^x is the value's binade, whose scale is given), or false when the value lies within
// margin of a rounding tie.
template <std::uint64_t kMargin>
inline bool SevenDigits(std::uint64_t m, int x, const Binade& scale, std::uint32_t& digits,
                        int& exp10) {
  // 10^k <= 2^x < 10^(k+1), so y = v * 10^(6 - k) lies in [10^6, 2 * 10^7): at 10^7 and above,
  // the next scale. The table's rounding may move a value within 2^-63 of a power of ten to just
  // below 10^7, or just below 10^6: both round up to the power of ten, which the carry handles.
  int k = scale.k;
  std::uint64_t hi = Scaled(m, scale.shift, scale.mant);
  if (hi >= std::uint64_t(10000000) << kPoint) {
    ++k;
    hi = Scaled(m, ScaleShift(x, k), kPow10.mant[6 - k - kMinPow10]);
  }
  // y + 1/2 + margin: its fraction below twice the margin is the fraction of y + 1/2 within the
  // margin of a whole number. Otherwise the margin added carries nothing into the whole part.
  const std::uint64_t rounded = hi + (std::uint64_t(1) << (kPoint - 1)) + kMargin;
  constexpr int kUnused = 64 - kPoint;
  if (rounded << kUnused < (2 * kMargin) << kUnused) return false;
  digits = std::uint32_t(rounded >> kPoint);
  exp10 = k;
  if (digits == 10000000) {  // rounded up to the next power of ten
    digits = 1000000;
    ++exp10;
  }
  return true;
}

// Texts of four characters: "0.00" to "9.99" for the leading three digits, "0000" to "9999" for
// the next four, "e-99" to "e+99" for the exponent.
struct Texts {
  char lead[1000][4];
  char quad[10000][4];
  char exponent[199][4];
};

constexpr void PutDigits(char* out, int n, int count) {
  for (int i = count - 1; i >= 0; --i, n /= 10) out[i] = char('0' + n % 10);
}

constexpr Texts MakeTexts() {
  Texts texts{};
  for (int i = 0; i < 1000; ++i) {
    PutDigits(texts.lead[i], i, 4);
    texts.lead[i][0] = texts.lead[i][1];
    texts.lead[i][1] = '.';
  }
  for (int i = 0; i < 10000; ++i) PutDigits(texts.quad[i], i, 4);
  for (int e = -99; e <= 99; ++e) {
    char* text = texts.exponent[e + 99];
    PutDigits(text, e < 0 ? -e : e, 4);
    text[0] = 'e';
    text[1] = e < 0 ? '-' : '+';
  }
  return texts;
}

constexpr Texts kTexts = MakeTexts();

// digits in [10^6, 10^7), or 0, as "d.dddddde+XX", with a third exponent digit from 100 on.
inline char* WriteScientific(char* out, std::uint32_t digits, int exp10) {
  std::memcpy(out, kTexts.lead[digits / 10000], 4);
  std::memcpy(out + 4, kTexts.quad[digits % 10000], 4);
  if (__builtin_expect(static_cast<unsigned>(exp10 + 99) < 199, 1)) {
    std::memcpy(out + 8, kTexts.exponent[exp10 + 99], 4);
    return out + 12;
  }
  const int magnitude = exp10 < 0 ? -exp10 : exp10;
  std::memcpy(out + 8, kTexts.exponent[exp10 < 0 ? 98 : 100], 2);  // "e-" or "e+"
  std::memcpy(out + 10, kTexts.quad[magnitude] + 1, 3);
  return out + 13;
}

// The bits of a double.
struct Parts {
  std::uint64_t bits;
  int biased;  // the exponent field

  explicit Parts(double v) {
    std::memcpy(&bits, &v, sizeof bits);
    biased = int(bits >> 52) & 0x7ff;
  }
  bool Normal() const { return __builtin_expect(static_cast<unsigned>(biased - 1) < 0x7fe, 1); }
  bool Zero() const { return (bits << 1) == 0; }
  bool Negative() const { return (bits >> 63) != 0; }
};

// The sign and the digits of a normal double, or nullptr when it lies within margin of a tie.
template <std::uint64_t kMargin>
inline char* FormatNormal(const Parts& parts, char* out) {
  *out = '-';
  out += parts.Negative();
  std::uint32_t digits;
  int exp10;
  if (!SevenDigits<kMargin>(parts.bits << 11 | kBit63, parts.biased - 1023,
                            kBinades.binade[parts.biased], digits, exp10))
    return nullptr;
  return WriteScientific(out, digits, exp10);
}

// Zeros, common in the normals of models drawn along their axes, on the quick path as well.
inline char* FormatZero(const Parts& parts, char* out) {
  *out = '-';
  return WriteScientific(out + parts.Negative(), 0, 0);
}

// Subnormals, inf, nan and near-ties: out of the way of the common case.
__attribute__((noinline)) char* FormatOther(double v, char* out) {
  const Parts parts(v);
  if (parts.biased == 0) {
    char* p = out;
    if (parts.Negative()) *p++ = '-';
    const std::uint64_t m = parts.bits << 1 >> 1;
    const int lz = __builtin_clzll(m), x = -1011 - lz, k = FloorLog10Pow2(x);
    const Binade scale{kPow10.mant[6 - k - kMinPow10], k, ScaleShift(x, k)};
    std::uint32_t digits;
    int exp10;
    if (SevenDigits<kExactMargin>(m << lz, x, scale, digits, exp10))
      return WriteScientific(p, digits, exp10);
  }
  return std::to_chars(out, out + kScientificMaxChars, v, std::chars_format::scientific, 6).ptr;
}

inline char* FormatExact(double v, char* out) {
  const Parts parts(v);
  if (parts.Normal()) {
    if (char* end = FormatNormal<kExactMargin>(parts, out)) return end;
  } else if (parts.Zero()) {
    return FormatZero(parts, out);
  }
  return FormatOther(v, out);
}

// nullptr unless every double of v's sign within a relative 2^-40 of it has v's text.
inline char* FormatClear(double v, char* out) {
  const Parts parts(v);
  if (parts.Normal()) return FormatNormal<kLooseMargin>(parts, out);
  return parts.Zero() ? FormatZero(parts, out) : nullptr;
}

}  // namespace

char* FormatScientific(double v, char* out) {
  return FormatExact(v, out);
}

char* FormatScientificLine(double x, double y, double z, char* out) {
  out = FormatExact(x, out);
  *out++ = ' ';
  out = FormatExact(y, out);
  *out++ = ' ';
  out = FormatExact(z, out);
  *out++ = '\n';
  return out;
}

char* FormatScientificLineIfClear(double x, double y, double z, char* out) {
  out = FormatClear(x, out);
  if (!out) return nullptr;
  *out++ = ' ';
  out = FormatClear(y, out);
  if (!out) return nullptr;
  *out++ = ' ';
  out = FormatClear(z, out);
  if (!out) return nullptr;
  *out++ = '\n';
  return out;
}

}  // namespace Mivo
