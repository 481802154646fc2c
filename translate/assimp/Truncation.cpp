// SPDX-License-Identifier: MIT
#include "translate/assimp/Truncation.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "translate/assimp/MappedFile.h"
#include "translate/model/Errors.h"
#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

// Whitespace-separated words, one at a time.
class Words {
 public:
  Words(const char* at, const char* end) : at_(at), end_(end) {}
  bool Next(std::string& word) {
    while (at_ < end_ && std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    const char* start = at_;
    while (at_ < end_ && !std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    word.assign(start, at_);
    return at_ > start;
  }
  bool Skip() {
    while (at_ < end_ && std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    if (at_ == end_) return false;
    while (at_ < end_ && !std::isspace(static_cast<unsigned char>(*at_))) ++at_;
    return true;
  }
  // Past the end of the current line: the rest of it is free text.
  void SkipLine() {
    at_ = std::find(at_, end_, '\n');
    if (at_ < end_) ++at_;
  }
  const char* At() const { return at_; }

 private:
  const char* at_;
  const char* end_;
};

bool ToCount(const std::string& word, std::uint64_t& count) {
  if (word.empty() || !std::all_of(word.begin(), word.end(), ::isdigit)) return false;
  count = std::strtoull(word.c_str(), nullptr, 10);
  return true;
}

[[noreturn]] void ThrowCutShort(const std::string& path, const std::string& what) {
  ThrowBadFormat(path, "the file ends before the end of " + what + ": it is cut short");
}

// ---- PLY ----

struct PlyProperty {
  int size = 0;       // bytes of a scalar, or of each list item
  int countSize = 0;  // bytes of a list's count; 0 for a scalar
};

struct PlyElement {
  std::string name;
  std::uint64_t count = 0;
  std::vector<PlyProperty> properties;
};

int PlyTypeSize(const std::string& type) {
  static const std::pair<const char*, int> kTypes[] = {
      {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
      {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
      {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  for (const auto& [name, size] : kTypes)
    if (type == name) return size;
  return 0;
}

std::uint64_t ReadCount(const unsigned char* at, int size, bool bigEndian) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    const int byte = bigEndian ? i : size - 1 - i;
    value = value << 8 | at[byte];
  }
  return value;
}

class PlyCheck {
 public:
  PlyCheck(const std::string& path, const MappedFile& file) : path_(path), file_(file) {}

  void Run() {
    Words words(file_.begin(), file_.end());
    std::string word, format;
    if (!words.Next(word) || word != "ply") return;  // not PLY: assimp says so
    // A header cut short makes assimp wait for ever; the rest of it is read from a whole one.
    const char kEnd[] = "end_header";
    const char* end = std::search(file_.begin(), file_.end(), kEnd, kEnd + sizeof kEnd - 1);
    if (end == file_.end() || std::find(end, file_.end(), '\n') == file_.end())
      CutShort("its header");
    std::vector<PlyElement> elements;
    bool ended = false;
    while (!ended && words.Next(word)) {
      if (word == "end_header") {
        ended = true;
      } else if (word == "format") {
        words.Next(format);
        words.Skip();
      } else if (word == "element") {
        PlyElement element;
        std::string count;
        words.Next(element.name);
        if (!words.Next(count) || !ToCount(count, element.count)) return;
        elements.push_back(element);
      } else if (word == "property") {
        if (elements.empty()) return;
        std::string type, name;
        words.Next(type);
        PlyProperty property;
        if (type == "list") {
          std::string countType, itemType;
          words.Next(countType);
          words.Next(itemType);
          property.countSize = PlyTypeSize(countType);
          property.size = PlyTypeSize(itemType);
          if (property.countSize == 0) return;
        } else {
          property.size = PlyTypeSize(type);
        }
        if (property.size == 0) return;
        words.Next(name);
        elements.back().properties.push_back(property);
      } else if (word == "comment" || word == "obj_info") {
        words.SkipLine();
      }
    }
    if (!ended) return;
    // The data begin after the end of the header's line.
    words.SkipLine();
    const char* data = words.At();
    if (format == "ascii")
      CheckAscii(Words(data, file_.end()), elements);
    else if (format == "binary_little_endian" || format == "binary_big_endian")
      CheckBinary(data, elements, format == "binary_big_endian");
  }

 private:
  void CheckAscii(Words words, const std::vector<PlyElement>& elements) const {
    std::string word;
    for (const PlyElement& element : elements)
      for (std::uint64_t i = 0; i < element.count; ++i)
        for (const PlyProperty& property : element.properties) {
          std::uint64_t items = 1;
          if (property.countSize) {
            if (!words.Next(word) || !ToCount(word, items)) CutShort(element, i);
          }
          for (std::uint64_t k = 0; k < items; ++k)
            if (!words.Skip()) CutShort(element, i);
        }
  }

  void CheckBinary(const char* data, const std::vector<PlyElement>& elements,
                   bool bigEndian) const {
    const auto* at = reinterpret_cast<const unsigned char*>(data);
    const auto* end = reinterpret_cast<const unsigned char*>(file_.end());
    for (const PlyElement& element : elements) {
      std::uint64_t fixed = 0;
      bool lists = false;
      for (const PlyProperty& property : element.properties) {
        lists = lists || property.countSize;
        fixed += property.countSize ? 0 : property.size;
      }
      if (!lists) {  // records of one size: no need to walk them
        const std::uint64_t left = static_cast<std::uint64_t>(end - at);
        if (fixed && element.count > left / fixed) CutShort(element, left / fixed);
        at += fixed * element.count;
        continue;
      }
      for (std::uint64_t i = 0; i < element.count; ++i)
        for (const PlyProperty& property : element.properties) {
          std::uint64_t bytes = property.size;
          if (property.countSize) {
            if (end - at < property.countSize) CutShort(element, i);
            bytes = ReadCount(at, property.countSize, bigEndian) * property.size;
            at += property.countSize;
          }
          if (static_cast<std::uint64_t>(end - at) < bytes) CutShort(element, i);
          at += bytes;
        }
    }
  }

  [[noreturn]] void CutShort(const PlyElement& element, std::uint64_t read) const {
    std::ostringstream what;
    what << "its " << element.count << " " << element.name << " records (it holds " << read << ")";
    CutShort(what.str());
  }
  [[noreturn]] void CutShort(const std::string& what) const { ThrowCutShort(path_, what); }

  const std::string& path_;
  const MappedFile& file_;
};

// ---- OFF ----

// Lines without comments, one at a time.
class Lines {
 public:
  Lines(const char* at, const char* end) : at_(at), end_(end) {}
  // The next line that holds more than a comment, without its comment.
  bool Next(const char*& begin, const char*& end) {
    while (at_ < end_) {
      begin = at_;
      const char* lineEnd = std::find(at_, end_, '\n');
      at_ = lineEnd < end_ ? lineEnd + 1 : end_;
      end = std::find(begin, lineEnd, '#');
      if (std::any_of(begin, end,
                      [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }))
        return true;
    }
    return false;
  }

 private:
  const char* at_;
  const char* end_;
};

void CheckOff(const std::string& path, const MappedFile& file) {
  Lines lines(file.begin(), file.end());
  const char *begin = nullptr, *end = nullptr;
  if (!lines.Next(begin, end)) return;
  Words first(begin, end);
  std::string word;
  first.Next(word);
  // OFF, COFF, NOFF, STOFF...; nOFF and 4OFF hold other dimensions, which assimp does not read.
  if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0 || word[0] == 'n' ||
      word[0] == '4')
    return;
  std::vector<std::string> counts;
  while (first.Next(word)) counts.push_back(word);
  if (!counts.empty() && counts[0] == "BINARY") return;
  if (counts.empty()) {  // the counts on a line of their own
    if (!lines.Next(begin, end)) ThrowCutShort(path, "its header");
    Words line(begin, end);
    while (line.Next(word)) counts.push_back(word);
  }
  std::uint64_t declared[2] = {0, 0};
  if (counts.size() < 2 || !ToCount(counts[0], declared[0]) || !ToCount(counts[1], declared[1]))
    return;
  const char* what[2] = {"vertices", "faces"};
  for (int kind = 0; kind < 2; ++kind)
    for (std::uint64_t i = 0; i < declared[kind]; ++i) {
      bool whole = lines.Next(begin, end);
      if (whole && kind == 1) {  // a face lists its corner count, then the corners
        Words face(begin, end);
        std::uint64_t corners = 0;
        whole = face.Next(word) && ToCount(word, corners);
        for (std::uint64_t k = 0; whole && k < corners; ++k) {
          whole = face.Next(word);
          // assimp would put a corner beyond the vertices on the last vertex instead.
          std::uint64_t corner = 0;
          if (whole && (!ToCount(word, corner) || corner >= declared[0])) {
            std::ostringstream text;
            text << "face " << i + 1 << " refers to vertex " << word << ", but the file has "
                 << declared[0] << " vertices (numbered from 0): it is damaged";
            ThrowBadFormat(path, text.str());
          }
        }
      }
      if (!whole) {
        std::ostringstream text;
        text << "its " << declared[kind] << " " << what[kind] << " (it holds " << i << ")";
        ThrowCutShort(path, text.str());
      }
    }
}

// ---- OBJ ----

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r';
}

// A number as a whole: digits with an optional point and exponent.
bool IsWholeNumber(const std::string& word) {
  std::size_t at = word[0] == '-' || word[0] == '+' ? 1 : 0;
  std::string name = word.substr(at);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "inf" || name == "infinity" || name == "nan") return true;
  const std::size_t digits = at;
  while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
  bool any = at > digits;
  if (at < word.size() && word[at] == '.') {
    const std::size_t fraction = ++at;
    while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
    any = any || at > fraction;
  }
  if (!any) return false;
  if (at < word.size() && (word[at] == 'e' || word[at] == 'E')) {
    ++at;
    if (at < word.size() && (word[at] == '-' || word[at] == '+')) ++at;
    const std::size_t exponent = at;
    while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
    if (at == exponent) return false;
  }
  return at == word.size();
}

// A face corner as a whole: v, v/vt, v/vt/vn or v//vn, each index a whole integer.
bool IsWholeCorner(const std::string& word) {
  std::size_t at = 0;
  for (int part = 0; part < 3; ++part) {
    if (at < word.size() && word[at] == '-') ++at;
    const std::size_t digits = at;
    while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
    const bool empty = at == digits;
    if (empty && (part != 1 || at == word.size() || word[at - 1] == '-')) return false;
    if (at == word.size()) return true;
    if (word[at++] != '/') return false;
  }
  return false;
}

// Whether an OBJ statement ends before it is complete: a keyword cut short, a vertex with fewer
// numbers than it needs or with a number cut in two, a face with fewer corners than it needs or
// with a corner cut in two, a material statement without its name. Anything else, and anything
// that cannot be told from a whole statement, is whole.
bool IsCutObjStatement(const std::string& line) {
  Words words(line.data(), line.data() + line.size());
  std::string keyword, word;
  if (!words.Next(keyword) || keyword[0] == '#') return false;
  std::vector<std::string> arguments;
  while (words.Next(word)) arguments.push_back(word);
  struct Statement {
    const char* keyword;
    std::size_t least;  // arguments
    bool corners;       // face corners, else numbers; none for names
    bool numbers;
  };
  static const Statement kStatements[] = {
      {"v", 3, false, true},  {"vn", 3, false, true},      {"vt", 1, false, true},
      {"vp", 1, false, true}, {"f", 3, true, false},       {"l", 2, true, false},
      {"p", 1, true, false},  {"usemtl", 1, false, false}, {"mtllib", 1, false, false},
      {"o", 0, false, false}, {"g", 0, false, false},      {"s", 0, false, false}};
  for (const Statement& statement : kStatements) {
    if (keyword == statement.keyword) {
      if (arguments.size() < statement.least) return true;
      for (const std::string& argument : arguments)
        if ((statement.corners && !IsWholeCorner(argument)) ||
            (statement.numbers && !IsWholeNumber(argument)))
          return true;
      return false;
    }
    if (arguments.empty() && std::string(statement.keyword).rfind(keyword, 0) == 0) return true;
  }
  return false;
}

}  // namespace

void CheckNotCutShort(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  if (extension != "ply" && extension != "off") return;
  const MappedFile file(path);
  if (file.empty()) return;
  if (extension == "ply")
    PlyCheck(path, file).Run();
  else
    CheckOff(path, file);
}

std::optional<std::size_t> WholeLinesBeforeACut(const std::string& path) {
  if (LowerCaseExtension(path) != "obj") return std::nullopt;
  const MappedFile file(path);
  if (file.empty() || IsLineEnd(*(file.end() - 1))) return std::nullopt;
  // Only the end of the file is looked at: a last line longer than this is left to the reader.
  constexpr std::size_t kLongestLine = 64 * 1024;
  const char* from = file.end() - std::min(file.size(), kLongestLine);
  const char* start = file.end();
  while (start > from && !IsLineEnd(*(start - 1))) --start;
  if (start == from && from != file.begin()) return std::nullopt;
  if (!IsCutObjStatement(std::string(start, file.end()))) return std::nullopt;
  return static_cast<std::size_t>(start - file.begin());
}

}  // namespace Mivo::Translate
