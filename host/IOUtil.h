// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

class MIVO_API IOUtil {
 public:
  static bool IsBigEndian();
  // The host library's version, e.g. "1.0.0".
  static UTF8String MivoBuildVersion();
};

}  // namespace Mivo
