// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Mivo::Fuzz {

// Reports a finding and aborts, which libFuzzer records as a crash with this input.
[[noreturn]] void Fail(const std::string& what);

// A directory's entries by name, with what shows that one was replaced or changed.
struct Entry {
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0;  // nanoseconds
  bool regular = false;
  bool operator==(const Entry& other) const {
    return inode == other.inode && size == other.size && modified == other.modified &&
           regular == other.regular;
  }
};
using Snapshot = std::map<std::string, Entry>;

Snapshot Snap(const std::string& dir);
// Names that appeared, went or changed between the two snapshots.
std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after);

// An STL file's facets as numbers: normal, then the three corners.
using Facet = std::array<double, 12>;

// The facets of a binary STL file; Fail()s unless its size is 84 + 50 * count. Without colour,
// the header must carry no colour and every facet the "no colour" attribute.
std::vector<Facet> ReadBinaryStl(const std::string& bytes, bool colour, const std::string& name);
// The facets of an ASCII STL file; Fail()s unless it is one solid of well-formed facets.
std::vector<Facet> ReadAsciiStl(const std::string& text, const std::string& name);

// Fail()s unless the ASCII facets are the binary ones: the same count, and numbers equal as far
// as six decimals of %e and float rounding allow.
void CompareForms(const std::vector<Facet>& binary, const std::vector<Facet>& ascii,
                  const std::string& name);

}  // namespace Mivo::Fuzz
