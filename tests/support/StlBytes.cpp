// SPDX-License-Identifier: MIT
#include "support/StlBytes.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

namespace Mivo::Test {

namespace {

// Each byte passes through uint8_t because char may be signed: 0x80 would otherwise widen to
// 0xFFFFFF80 and overwrite the higher bytes. The bytes 00 00 80 3F give 0x3F800000. The caller
// makes sure that four bytes exist at the offset.
std::uint32_t U32(const std::string& b, std::size_t at) {
  return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
         std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

float F32(const std::string& b, std::size_t at) {
  const std::uint32_t bits = U32(b, at);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

}  // namespace

BinaryStl ParseBinaryStl(const std::string& bytes) {
  if (bytes.size() < 84) throw std::runtime_error("shorter than a binary STL header");
  BinaryStl stl;
  stl.header = bytes.substr(0, 80);
  stl.count = U32(bytes, 80);
  // 50ull makes the sum 64 bits wide, so a huge count cannot wrap round to a matching size. Two
  // facets need 184 bytes. Once this holds, every offset used below lies inside the string.
  if (bytes.size() != 84 + 50ull * stl.count)
    throw std::runtime_error("size " + std::to_string(bytes.size()) + " does not match count " +
                             std::to_string(stl.count));
  for (std::uint32_t k = 0; k < stl.count; ++k) {
    // Facet 1 starts at 134: its normal is there, its corners at 146, 158 and 170, its attribute
    // at 182.
    const std::size_t at = 84 + 50ull * k;
    BinaryStl::Facet facet;
    for (int i = 0; i < 3; ++i) facet.normal[i] = F32(bytes, at + 4 * i);
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) facet.corners[c][i] = F32(bytes, at + 12 + 12 * c + 4 * i);
    facet.attribute =
        std::uint16_t(std::uint8_t(bytes[at + 48]) | std::uint8_t(bytes[at + 49]) << 8);
    stl.facets.push_back(facet);
  }
  return stl;
}

std::string ExpectedHeader(const std::string& colorBlock) {
  const std::string header = "STLB 1.0.0 " + colorBlock;
  // The text must fit in 80 bytes, as the subtraction is unsigned. With no colour block, 11
  // characters are followed by 69 spaces.
  return header + std::string(80 - header.size(), ' ');
}

std::string Hex(const std::string& text) {
  std::istringstream in(text);
  std::string bytes;
  unsigned value;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

}  // namespace Mivo::Test
