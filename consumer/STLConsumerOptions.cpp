// SPDX-License-Identifier: MIT
#include "consumer/STLConsumerOptions.h"

#include "consumer/STLConsumerOptionsImpl.h"

namespace Mivo {

// Keeps the STL consumer's settings in one data block, handing out plain flags by value and
// settings objects by pointer. The options go on owning such an object, and the pointer dies when
// a setter replaces or drops it, so fetch it again after that call.
STLConsumerOptions::STLConsumerOptions() : impl_(std::make_unique<STLConsumerOptionsImpl>()) {}

STLConsumerOptions::~STLConsumerOptions() {
  impl_->tessellationSettings.reset();
  impl_->flattenSettings.reset();
  impl_->unitScaleSettings.reset();
}

bool STLConsumerOptions::WantBinary() const {
  return impl_->wantBinary;
}
void STLConsumerOptions::SetWantBinary(bool want) {
  impl_->wantBinary = want;
}
bool STLConsumerOptions::WantColor() const {
  return impl_->wantColor;
}
void STLConsumerOptions::SetWantColor(bool want) {
  impl_->wantColor = want;
}
STLConsumerOptions::OutputType STLConsumerOptions::FileSaveMode() {
  return impl_->fileSaveMode;
}
void STLConsumerOptions::SetFileSaveMode(OutputType mode) {
  impl_->fileSaveMode = mode;
}
bool STLConsumerOptions::WantVornTessellation() const {
  return impl_->wantVornTessellation;
}

// Turning it off discards every edit, so off and on again gives default settings, while turning it
// on twice keeps the edited ones.
void STLConsumerOptions::SetWantVornTessellation(bool want) {
  impl_->wantVornTessellation = want;
  if (!want) {
    impl_->tessellationSettings.reset();
  } else if (!impl_->tessellationSettings) {
    impl_->tessellationSettings = std::make_unique<EditableVornTessellationSettings>();
  }
}

EditableVornTessellationSettings* STLConsumerOptions::TessellationSettings() {
  return impl_->tessellationSettings.get();
}

const UnitScaleSettings* STLConsumerOptions::UnitScaleSettings() const {
  return impl_->unitScaleSettings.get();
}

void STLConsumerOptions::SetUnitScaleSettings(const EditableUnitScaleSettings* settings) {
  // Handing back the held object must stop here: the reset below would free it before it could be
  // copied.
  if (settings == impl_->unitScaleSettings.get()) return;
  impl_->unitScaleSettings.reset();
  if (settings) impl_->unitScaleSettings = std::make_unique<EditableUnitScaleSettings>(*settings);
}

const FlattenSettings* STLConsumerOptions::FlattenSettings() const {
  return impl_->flattenSettings.get();
}

}  // namespace Mivo
