// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <set>
#include <string>

#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

// Hands out names that it has never handed out before: the name itself the first time, then
// name + delimiter + 1, 2, ... Names are compared without regard to ASCII case, so that the
// answers can be file names on case-insensitive file systems.
class MIVO_API UniqueName {
 public:
  UniqueName() = default;
  void SetDelimiter(const UTF16String& delimiter) { delimiter_ = delimiter.Str(); }
  UTF16String MakeUniqueName(const UTF16String& name);

 private:
  std::u16string delimiter_;
  std::set<std::u16string> taken_;                // folded answers so far
  std::map<std::u16string, unsigned long> next_;  // next counter to try, by folded name
};

}  // namespace Mivo
