// SPDX-License-Identifier: MIT
#include "host/UniqueName.h"

namespace Mivo {

namespace {

// Makes names unique by comparing them in a form with ASCII capitals lowered, while the answers
// keep the caller's spelling. With delimiter "_", asking for "Part" and then "part" gives "Part"
// and "part_1".
std::u16string Fold(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

std::u16string Number(unsigned long n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

UTF16String UniqueName::MakeUniqueName(const UTF16String& name) {
  const std::u16string folded = Fold(name.Str());
  if (taken_.insert(folded).second) return name;
  unsigned long& counter = next_[folded];
  for (;;) {
    // A candidate may have been handed out already as a name of its own, so counting goes on until
    // one is free. The counter is kept by reference in next_, so a later request resumes after it.
    const std::u16string candidate = name.Str() + delimiter_ + Number(++counter);
    if (taken_.insert(Fold(candidate)).second) return UTF16String(candidate);
  }
}

}  // namespace Mivo
