// SPDX-License-Identifier: MIT
#include "fuzz/OutputCheck.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace Mivo::Fuzz {

// Reads STL output back into numbers and aborts at the first thing that breaks the expected form.
// Snap and Changed tell which entries of a directory differ between two moments; ReadBinaryStl and
// ReadAsciiStl turn file contents into facets of one layout, which CompareForms then holds against
// each other. Since Fail never returns, the checks guard the indexing and arithmetic that follow
// them, so their order matters.
void Fail(const std::string& what) {
  std::fprintf(stderr, "mivo-stl-fuzz finding: %s\n", what.c_str());
  std::abort();
}

Snapshot Snap(const std::string& dir) {
  Snapshot entries;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) Fail("cannot list " + dir);
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info;
    // lstat describes a symbolic link itself, not its target, so a link counts as not regular.
    if (::lstat((dir + "/" + name).c_str(), &info) != 0) Fail("cannot stat " + name);
    Entry& e = entries[name];
    e.inode = info.st_ino;
    e.size = info.st_size;
    e.modified = info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    e.regular = S_ISREG(info.st_mode);
  }
  ::closedir(listing);
  return entries;
}

std::vector<std::string> Changed(const Snapshot& before, const Snapshot& after) {
  std::set<std::string> names;
  for (const auto& [name, entry] : before) {
    const auto now = after.find(name);
    // An entry replaced by another of equal size and time still shows up through its inode.
    if (now == after.end() || !(now->second == entry)) names.insert(name);
  }
  for (const auto& [name, entry] : after)
    if (!before.count(name)) names.insert(name);
  return {names.begin(), names.end()};
}

namespace {

std::uint32_t U32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Lowest byte first, whatever the host's order: 01 02 00 00 gives 513. The cast to uint8_t keeps
  // a byte such as 0x80 from being sign-extended over the higher ones. The caller must ensure four
  // bytes at `at`.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

double F32(const std::string& bytes, std::size_t at) {
  const std::uint32_t bits = U32(bytes, at);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// The numbers after `keyword` on an ASCII line; Fail()s unless there are exactly n of them.
void ReadNumbers(const std::string& line, const char* keyword, int n, double* out,
                 const std::string& name) {
  std::istringstream words(line);
  std::string word;
  std::string expected = keyword;
  std::istringstream keywords(expected);
  std::string key;
  // Matching word by word ignores indentation and the width of gaps. With n = 0 nothing is stored,
  // so out may be null.
  while (keywords >> key)
    if (!(words >> word) || word != key) Fail(name + ": expected \"" + expected + "\": " + line);
  for (int i = 0; i < n; ++i) {
    if (!(words >> word)) Fail(name + ": too few numbers: " + line);
    char* end = nullptr;
    out[i] = std::strtod(word.c_str(), &end);
    // strtod accepts "inf" and "nan" as numbers; the end check rejects a word it reads only in
    // part, such as "1.5x".
    if (end != word.c_str() + word.size()) Fail(name + ": not a number \"" + word + "\"");
  }
  if (words >> word) Fail(name + ": extra text: " + line);
}

}  // namespace

std::vector<Facet> ReadBinaryStl(const std::string& bytes, bool colour, const std::string& name) {
  if (bytes.size() < 84) Fail(name + ": binary file of " + std::to_string(bytes.size()) + " bytes");
  const std::uint32_t count = U32(bytes, 80);
  // Two facets need 184 bytes. The 64-bit product keeps a huge count from wrapping round to a
  // matching size, and checking before the vector is made ties its length to the real file.
  if (bytes.size() != 84 + 50ull * count)
    Fail(name + ": " + std::to_string(bytes.size()) + " bytes for " + std::to_string(count) +
         " facets");
  if (!colour && bytes.substr(0, 80).find("COLOR=") != std::string::npos)
    Fail(name + ": colour in the header of a file without colour");
  std::vector<Facet> facets(count);
  for (std::uint32_t k = 0; k < count; ++k) {
    // Facet 1 starts at byte 134: twelve floats fill its first 48 bytes and the attribute its last
    // two.
    const std::size_t at = 84 + 50ull * k;
    for (int i = 0; i < 12; ++i) facets[k][i] = F32(bytes, at + 4 * i);
    const unsigned attribute = std::uint8_t(bytes[at + 48]) | std::uint8_t(bytes[at + 49]) << 8;
    if (!colour && attribute != 0x8000)
      Fail(name + ": attribute " + std::to_string(attribute) + " in a file without colour");
  }
  return facets;
}

std::vector<Facet> ReadAsciiStl(const std::string& text, const std::string& name) {
  if (text.empty() || text.back() != '\n') Fail(name + ": ASCII file without a final line end");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // The final line end checked above means find always succeeds and the loop stops exactly at
    // the end of the text.
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (lines.size() < 2 || lines.front() != "solid ASCII" || lines.back() != "endsolid")
    Fail(name + ": not one solid named ASCII");
  // At least two lines are certain here, so the subtraction cannot wrap. Two facets make 16 lines;
  // none make 2, which is accepted.
  if ((lines.size() - 2) % 7 != 0) Fail(name + ": facets of the wrong number of lines");
  std::vector<Facet> facets((lines.size() - 2) / 7);
  for (std::size_t k = 0; k < facets.size(); ++k) {
    const std::string* block = &lines[1 + 7 * k];
    ReadNumbers(block[0], "facet normal", 3, &facets[k][0], name);
    ReadNumbers(block[1], "outer loop", 0, nullptr, name);
    // Corner c fills numbers 3 + 3c onwards, so corner 2 ends at number 11, as in the binary
    // reader.
    for (int c = 0; c < 3; ++c) ReadNumbers(block[2 + c], "vertex", 3, &facets[k][3 + 3 * c], name);
    ReadNumbers(block[5], "endloop", 0, nullptr, name);
    ReadNumbers(block[6], "endfacet", 0, nullptr, name);
  }
  return facets;
}

void CompareForms(const std::vector<Facet>& binary, const std::vector<Facet>& ascii,
                  const std::string& name) {
  if (binary.size() != ascii.size())
    Fail(name + ": " + std::to_string(binary.size()) + " binary facets but " +
         std::to_string(ascii.size()) + " ASCII ones");
  for (std::size_t k = 0; k < binary.size(); ++k) {
    for (int i = 0; i < 12; ++i) {
      const double b = binary[k][i];  // the value rounded to float
      const double a = ascii[k][i];   // the value with seven significant digits
      bool same;
      // NaN equals nothing, itself included, so it is settled before any comparison of values.
      if (std::isnan(a) || std::isnan(b)) {
        same = std::isnan(a) && std::isnan(b);
      } else if (std::isinf(b)) {
        // Beyond the float range the binary form holds an infinity of the value's sign.
        same = std::signbit(a) == std::signbit(b) && std::fabs(a) >= FLT_MAX * (1 - 1e-6);
      } else {
        // Six decimals of %e: half a unit in the sixth; float rounding: 2^-24, or 2^-150 for
        // values too small for a normal float.
        same = std::fabs(a - b) <= 1e-6 * std::max(std::fabs(a), std::fabs(b)) + 1e-44;
      }
      if (!same)
        Fail(name + ": facet " + std::to_string(k) + " number " + std::to_string(i) + " is " +
             std::to_string(b) + " in binary but " + std::to_string(a) + " in ASCII");
    }
  }
}

}  // namespace Mivo::Fuzz
