#include "stl/ScientificFormat.h"

#include <charconv>
#include <cstdint>
#include <cstring>

// The seven significant digits of a finite nonzero |v| are round(y) with y = |v| * 10^(6 - E),
// E = floor(log10 |v|). The fast path takes 10^k from a table of 64-bit mantissas whose relative
// error is below 2^-63; the 64x64-bit product with the 53-bit mantissa of v is exact, so the
// computed y differs from the true one by less than y * 2^-63 < 2^-38 (y stays below 2 * 10^7).
// When the computed fraction of y lies farther than 2^-34 from one half, both sit on the same side
// of the rounding boundary and the digits are the correctly rounded ones. Otherwise std::to_chars
// decides: for exact ties (about one float coordinate in a thousand, being a short binary
// fraction) and values within 2^-34 of one (about one random double in 10^10). It is exact, rounds
// ties to even as glibc does, and spells inf and nan (with their sign) as "%e" does.

namespace Mivo {
namespace {

__extension__ typedef unsigned __int128 Uint128;

// 10^k ~= mant[k - kMinPow10] * 2^exp2[k - kMinPow10] with mant in [2^63, 2^64). The range covers
// every scale factor 10^(6 - E) of a double, and also 10^E itself for the check further below.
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

// y = m * 2^e2 * 10^k as its integer part and its fraction in 0.64 fixed point (truncated, which
// adds less than 2^-64 to the error). The product lies in [2^126, 2^128) and y in [10^6, 2 * 10^7),
// so y is the product shifted right by 64 + [38, 44] bits.
struct Scaled {
  std::uint64_t integer;
  std::uint64_t fraction;
};

inline Scaled Scale(std::uint64_t m, int e2, int k) {
  const int i = k - kMinPow10;
  const Uint128 q = Uint128(m) * kPow10.mant[i];
  const std::uint64_t hi = std::uint64_t(q >> 64), lo = std::uint64_t(q);
  const int shift = -(e2 + kPow10.exp2[i]) - 64;
  return {hi >> shift, (hi << (64 - shift)) | (lo >> shift)};
}

// The seven significant digits and the decimal exponent of m * 2^e2 (m with bit 63 set), or
// false when the value lies too close to a rounding tie to decide here.
inline bool SevenDigits(std::uint64_t m, int e2, std::uint32_t& digits, int& exp10) {
  // 2^x <= v < 2^(x+1) with x = e2 + 63, so floor(log10 v) is exp10 or exp10 + 1, and the first y
  // lies in [10^6, 2 * 10^7). Near y = 10^7 either choice yields "1.000000e(exp10 + 1)".
  exp10 = FloorLog10Pow2(e2 + 63);
  Scaled y = Scale(m, e2, 6 - exp10);
  if (y.integer >= 10000000) {
    ++exp10;
    y = Scale(m, e2, 6 - exp10);
  }
  constexpr std::uint64_t kMargin = std::uint64_t(1) << 30;  // 2^-34
  if (y.fraction - (kBit63 - kMargin) <= 2 * kMargin) return false;
  digits = std::uint32_t(y.integer) + (y.fraction > kBit63 ? 1 : 0);
  if (digits == 10000000) {  // rounded up to the next power of ten
    digits = 1000000;
    ++exp10;
  }
  return true;
}

struct DigitPairs {
  char text[200];
};

constexpr DigitPairs MakeDigitPairs() {
  DigitPairs pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs.text[2 * i] = char('0' + i / 10);
    pairs.text[2 * i + 1] = char('0' + i % 10);
  }
  return pairs;
}

constexpr DigitPairs kDigitPairs = MakeDigitPairs();

inline char* WritePair(char* out, std::uint32_t n) {
  std::memcpy(out, kDigitPairs.text + 2 * n, 2);
  return out + 2;
}

// digits in [0, 10^7) as "d.dddddde+XX", with a third exponent digit from 100 on.
char* WriteScientific(char* out, std::uint32_t digits, int exp10) {
  const std::uint32_t rest = digits % 1000000;
  out[0] = char('0' + digits / 1000000);
  out[1] = '.';
  WritePair(out + 2, rest / 10000);
  WritePair(out + 4, rest / 100 % 100);
  WritePair(out + 6, rest % 100);
  out[8] = 'e';
  out[9] = exp10 < 0 ? '-' : '+';
  std::uint32_t e = std::uint32_t(exp10 < 0 ? -exp10 : exp10);
  out += 10;
  if (e >= 100) {
    *out++ = char('0' + e / 100);
    e %= 100;
  }
  return WritePair(out, e);
}

char* FormatByLibrary(double v, char* out) {
  return std::to_chars(out, out + kScientificMaxChars, v, std::chars_format::scientific, 6).ptr;
}

}  // namespace

char* FormatScientific(double v, char* out) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const int biased = int(bits >> 52) & 0x7ff;
  std::uint64_t m = bits & ((std::uint64_t(1) << 52) - 1);
  if (biased == 0x7ff) return FormatByLibrary(v, out);  // inf, nan

  char* p = out;
  if ((bits >> 63) != 0) *p++ = '-';
  if (biased == 0 && m == 0) return WriteScientific(p, 0, 0);

  // v = m * 2^e2 with bit 63 of m set.
  int e2;
  if (biased != 0) {
    m = (m | std::uint64_t(1) << 52) << 11;
    e2 = biased - 1075 - 11;
  } else {  // subnormal
    const int lz = __builtin_clzll(m);
    m <<= lz;
    e2 = -1074 - lz;
  }

  std::uint32_t digits;
  int exp10;
  if (!SevenDigits(m, e2, digits, exp10)) return FormatByLibrary(v, out);
  return WriteScientific(p, digits, exp10);
}

}  // namespace Mivo
