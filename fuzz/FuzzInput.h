// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "host/Strings.h"

namespace Mivo::Fuzz {

// The fuzzer's bytes read as a stream of choices. Past the end every read answers 0, so any
// input decodes to some model.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

  bool Empty() const { return at_ == end_; }
  std::uint8_t Byte() { return at_ == end_ ? 0 : *at_++; }
  // A number below n (n <= 256).
  unsigned Below(unsigned n) { return n ? Byte() % n : 0; }
  bool Flag() { return Byte() & 1; }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(Byte()) << (8 * i);
    return value;
  }

  // Mostly the values that break arithmetic and conversions, else any bit pattern.
  double Number() {
    static const double kValues[] = {0.0,
                                     -0.0,
                                     1.0,
                                     -1.0,
                                     0.5,
                                     2.0,
                                     10.0,
                                     -3.25,
                                     1e-30,
                                     1e30,
                                     1e-300,
                                     3.4028234e38,
                                     3.4028236e38,  // just past the float range once rounded
                                     1e39,
                                     -1e39,
                                     1e300,
                                     std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::lowest(),
                                     std::numeric_limits<double>::min(),
                                     std::numeric_limits<double>::denorm_min(),
                                     1e-45,
                                     std::numeric_limits<double>::infinity(),
                                     -std::numeric_limits<double>::infinity(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     -std::numeric_limits<double>::quiet_NaN()};
    constexpr unsigned kCount = sizeof kValues / sizeof kValues[0];
    const unsigned pick = Byte();
    if (pick < kCount) return kValues[pick];
    if (pick < 240) return static_cast<double>(static_cast<int>(pick) - 160);  // small integers
    std::uint64_t bits = U32();
    bits = bits << 32 | U32();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  // A short id from a small set, so that ids collide across kinds and dangle; now and then
  // any bytes, the empty id included.
  UTF8String Id() {
    const unsigned pick = Byte();
    if (pick < 240) return UTF8String("o" + std::to_string(pick % 10));
    std::string raw;
    for (unsigned n = Below(6); n > 0; --n) raw += static_cast<char>(Byte());
    return UTF8String(raw);
  }

  // A part name: separators, control characters, NUL, non-ASCII text, surrogates paired and
  // lone, raw code units; sometimes long enough to strain the system's name limit.
  UTF16String Name() {
    static const char16_t kUnits[] = {u'a', u'B',   u'.',   u'/',   u'\\',  u' ',
                                      u':', u'*',   0,      0x01,   0x1F,   0x7F,
                                      0xE9, 0x4E2D, 0xFFFD, 0xFFFF, 0xD800, 0xDC00};
    constexpr unsigned kCount = sizeof kUnits / sizeof kUnits[0];
    std::u16string name;
    const unsigned length = Below(20);
    for (unsigned i = 0; i < length; ++i) {
      const unsigned pick = Byte();
      if (pick < kCount) {
        name += kUnits[pick];
      } else if (pick < 200) {
        name += static_cast<char16_t>(u'a' + pick % 26);
      } else if (pick < 220) {
        name += u"\xD83D\xDE00";  // one character beyond the basic plane
      } else {
        const unsigned low = Byte();
        name += static_cast<char16_t>(low | Byte() << 8);
      }
    }
    // Stretches the name to a chosen length, past 255 bytes if need be.
    if (!name.empty() && Byte() >= 250) {
      const std::size_t target = 60 + Byte();
      while (name.size() < target) name += name;
      name.resize(target);
    }
    return UTF16String(name);
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

}  // namespace Mivo::Fuzz
