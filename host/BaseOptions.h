// SPDX-License-Identifier: MIT
#pragma once

#include "host/Export.h"

namespace Mivo {

// Base of every plug-in's options object.
class MIVO_API BaseOptions {
 public:
  BaseOptions() = default;
  BaseOptions(const BaseOptions&) = delete;
  BaseOptions& operator=(const BaseOptions&) = delete;
  virtual ~BaseOptions();
};

}  // namespace Mivo
