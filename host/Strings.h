// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

#include "host/Enums.h"
#include "host/Export.h"

namespace Mivo {

class UTF16String;

// UTF-8 text, as the host passes ids, paths and names. Ordered byte-wise.
class MIVO_API UTF8String {
 public:
  UTF8String() = default;
  UTF8String(const char* text);  // NOLINT: converts like a string literal
  explicit UTF8String(std::string text) : text_(std::move(text)) {}
  explicit UTF8String(const UTF16String& text);

  bool operator<(const UTF8String& other) const { return text_ < other.text_; }
  bool operator==(const UTF8String& other) const { return text_ == other.text_; }
  bool operator!=(const UTF8String& other) const { return text_ != other.text_; }
  UTF8String& operator+=(const UTF8String& text);
  UTF8String& operator+=(const char* text);
  void Append(const UTF8String& text) { *this += text; }
  // Inserts str in front of byte bytePos (at the end when bytePos is past it).
  void Insert(std::size_t bytePos, const UTF8String& str);
  // Finds text at or after byte start; answers ValueSpecified and its byte position.
  IsValueSpecifiedEnum Find(const UTF8String& text, std::size_t start, std::size_t& pos) const;

  std::size_t Bytes() const { return text_.size(); }
  bool IsEmpty() const { return text_.empty(); }
  // Copies min(size, Bytes()) bytes into buffer; answers how many it copied. No terminator.
  std::size_t UTF8(char* buffer, std::size_t size) const;
  const char* CStr() const { return text_.c_str(); }
  const std::string& Str() const { return text_; }

 private:
  std::string text_;
};

// UTF-16 text; the host keeps paths and part names in this form.
class MIVO_API UTF16String {
 public:
  UTF16String() = default;
  explicit UTF16String(const UTF8String& text);
  explicit UTF16String(std::u16string text) : text_(std::move(text)) {}

  bool operator==(const UTF16String& other) const { return text_ == other.text_; }
  bool operator!=(const UTF16String& other) const { return text_ != other.text_; }
  bool IsEmpty() const { return text_.empty(); }
  const std::u16string& Str() const { return text_; }

 private:
  std::u16string text_;
};

// Conversions used by both string classes. Malformed input becomes U+FFFD, never lost silently
// into a shorter string.
MIVO_API std::u16string Utf8ToUtf16(const std::string& text);
MIVO_API std::string Utf16ToUtf8(const std::u16string& text);

}  // namespace Mivo
