// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Mivo::Test {

// A binary STL file taken apart field by field (little-endian, as the format defines it).
struct BinaryStl {
  struct Facet {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> corners;
    std::uint16_t attribute;
  };
  std::string header;  // the 80 header bytes
  std::uint32_t count = 0;
  std::vector<Facet> facets;
};

// Throws when the size is not 84 + 50 * count.
BinaryStl ParseBinaryStl(const std::string& bytes);

// The 80 header bytes our writer gives in this release: "STLB 1.0.0 ", the colour block (empty,
// or "COLOR=" and four bytes), then spaces. Fixed text, not the writer's formula, so that a
// header built wrongly from the version cannot pass.
std::string ExpectedHeader(const std::string& colorBlock = "");

// Bytes of a hex dump such as "00 00 80 3F".
std::string Hex(const std::string& text);

}  // namespace Mivo::Test
