// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

// Sets the calling thread's locale for the guard's lifetime and restores the previous one
// afterwards; other threads are not touched. An empty name means the classic "C" locale, so
// numbers are written with a decimal point whatever the user's locale.
class MIVO_API LocaleHelper {
 public:
  explicit LocaleHelper(const UTF8String& name);
  ~LocaleHelper();
  LocaleHelper(const LocaleHelper&) = delete;
  LocaleHelper& operator=(const LocaleHelper&) = delete;

 private:
  void* locale_;    // locale_t of this guard
  void* previous_;  // locale_t the thread had before
};

}  // namespace Mivo
