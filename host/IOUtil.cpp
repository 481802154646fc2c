// SPDX-License-Identifier: MIT
#include "host/IOUtil.h"

#include <cstdint>
#include <cstring>

#ifndef MIVO_VERSION
#error "the build defines MIVO_VERSION"
#endif

namespace Mivo {

bool IOUtil::IsBigEndian() {
  // In memory the value is 01 00 on a little-endian machine and 00 01 on a big-endian one, so the
  // first byte decides.
  const std::uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 0;
}

UTF8String IOUtil::MivoBuildVersion() {
  return UTF8String(MIVO_VERSION);
}

}  // namespace Mivo
