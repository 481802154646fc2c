// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "consumer/STLConsumerOptions.h"

namespace Mivo {

// The options' data block.
struct STLConsumerOptionsImpl {
  bool wantBinary = true;
  bool wantVornTessellation = true;
  bool wantColor = true;
  STLConsumerOptions::OutputType fileSaveMode = STLConsumerOptions::SingleFile;
  std::unique_ptr<EditableVornTessellationSettings> tessellationSettings =
      std::make_unique<EditableVornTessellationSettings>();
  std::unique_ptr<Mivo::FlattenSettings> flattenSettings;  // no option sets it
  std::unique_ptr<EditableUnitScaleSettings> unitScaleSettings;
};

}  // namespace Mivo
