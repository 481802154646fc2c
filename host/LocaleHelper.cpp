// SPDX-License-Identifier: MIT
#include "host/LocaleHelper.h"

#include <locale.h>

namespace Mivo {

LocaleHelper::LocaleHelper(const UTF8String& name) {
  locale_t locale = newlocale(LC_ALL_MASK, name.IsEmpty() ? "C" : name.CStr(), locale_t(0));
  // An unknown locale name must still give text that readers understand.
  if (!locale) locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  locale_ = locale;
  previous_ = locale ? uselocale(locale) : nullptr;
}

LocaleHelper::~LocaleHelper() {
  if (!locale_) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(locale_));
}

}  // namespace Mivo
