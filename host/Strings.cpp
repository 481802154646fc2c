// SPDX-License-Identifier: MIT
#include "host/Strings.h"

#include <cstring>

namespace Mivo {

// Implements the two string classes and the conversions between their encodings. The converting
// constructors go through code points: Utf8ToUtf16 takes them one by one from DecodeUtf8 and
// splits the large ones into surrogate pairs, while Utf16ToUtf8 joins pairs and passes each code
// point to EncodeUtf8. Malformed input turns into U+FFFD on either route, so converting it back
// does not restore it. A null char pointer counts as empty text, both here and in operator+=.
UTF8String::UTF8String(const char* text) : text_(text ? text : "") {}

UTF8String::UTF8String(const UTF16String& text) : text_(Utf16ToUtf8(text.Str())) {}

UTF8String& UTF8String::operator+=(const UTF8String& text) {
  text_ += text.text_;
  return *this;
}

UTF8String& UTF8String::operator+=(const char* text) {
  if (text) text_ += text;
  return *this;
}

void UTF8String::Insert(std::size_t bytePos, const UTF8String& str) {
  // std::string::insert throws for a position past the end, so the position is clamped first.
  text_.insert(bytePos < text_.size() ? bytePos : text_.size(), str.text_);
}

IsValueSpecifiedEnum UTF8String::Find(const UTF8String& text, std::size_t start,
                                      std::size_t& pos) const {
  // pos is written only on a match; otherwise the caller's value stays as it was.
  const std::size_t found = text_.find(text.text_, start);
  if (found == std::string::npos) return ValueNotSpecified;
  pos = found;
  return ValueSpecified;
}

std::size_t UTF8String::UTF8(char* buffer, std::size_t size) const {
  const std::size_t n = size < text_.size() ? size : text_.size();
  if (n) std::memcpy(buffer, text_.data(), n);
  return n;
}

UTF16String::UTF16String(const UTF8String& text) : text_(Utf8ToUtf16(text.Str())) {}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; malformed sequences give U+FFFD.
char32_t DecodeUtf8(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The caller guarantees i < text.size(). Advancing before any check means that each call
  // consumes at least one byte, so the loop in Utf8ToUtf16 ends.
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra;
  char32_t cp;
  char32_t min;
  // The lead byte gives the number of continuation bytes, its own payload bits, and in min the
  // smallest code point that needs this length.
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so it is decoded afresh by the next call:
    // E2 41 gives U+FFFD and then "A".
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  // Rejects overlong forms, values above the Unicode range and encoded surrogates. C0 80, for
  // example, decodes to 0, which is below its min of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which Utf16ToUtf8 ensures. U+20AC
// takes the three-byte branch and becomes E2 82 AC.
void EncodeUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  // No code point takes more UTF-16 units than UTF-8 bytes, so this room is enough for the whole
  // result.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits, 0x3D, give D83D and the
      // lower ten, 0x200, give DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The increment consumes the low surrogate too, so the loop does not meet it again as an
      // unpaired one.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    EncodeUtf8(cp, out);
  }
  return out;
}

}  // namespace Mivo
