// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>

#include "consumer/Export.h"
#include "host/BaseOptions.h"
#include "host/FlattenSettings.h"
#include "host/TessellationSettings.h"
#include "host/UnitScaleSettings.h"

namespace Mivo {

struct STLConsumerOptionsImpl;

// What the STL consumer writes: binary or ASCII, with or without colour, one file for the model
// or one per part, and what the host is asked to tessellate and scale. The host owns the options
// and keeps them alive for as long as any consumer made with them; the options own every
// settings object they hand out.
class MIVO_STL_API STLConsumerOptions : public BaseOptions {
 public:
  enum OutputType : std::int32_t {
    SingleFile = 0,   // the whole model goes to the output path
    FilePerPart = 1,  // each part goes to a file named from the output path and the part
  };

  STLConsumerOptions();
  ~STLConsumerOptions() override;
  STLConsumerOptions(const STLConsumerOptions&) = delete;
  STLConsumerOptions& operator=(const STLConsumerOptions&) = delete;

  bool WantBinary() const;
  void SetWantBinary(bool want);
  // Colour is written in binary STL only.
  bool WantColor() const;
  void SetWantColor(bool want);
  OutputType FileSaveMode();
  void SetFileSaveMode(OutputType mode);  // stored unchecked
  bool WantVornTessellation() const;
  // Off releases the tessellation settings; on makes default ones if there are none.
  void SetWantVornTessellation(bool want);
  // Editable in place; none while tessellation is off.
  EditableVornTessellationSettings* TessellationSettings();
  const Mivo::UnitScaleSettings* UnitScaleSettings() const;
  // Keeps a copy of settings (none removes them); the caller keeps its object.
  void SetUnitScaleSettings(const EditableUnitScaleSettings* settings);
  // Always none: no option sets it.
  const Mivo::FlattenSettings* FlattenSettings() const;

 private:
  // The data lives behind one pointer so that the exported layout never changes.
  std::unique_ptr<STLConsumerOptionsImpl> impl_;
};

}  // namespace Mivo
