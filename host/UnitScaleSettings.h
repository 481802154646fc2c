// SPDX-License-Identifier: MIT
#pragma once

#include "host/Enums.h"
#include "host/Export.h"

namespace Mivo {

// Whether and how a host converts the model's positions to another length unit.
class MIVO_API UnitScaleSettings {
 public:
  UnitScaleSettings() = default;
  UnitScaleSettings(const UnitScaleSettings&) = default;
  UnitScaleSettings& operator=(const UnitScaleSettings&) = default;
  virtual ~UnitScaleSettings();
  // The getters are virtual, so a derived class may answer something other than the stored fields.
  virtual bool WantUnitScale() const { return wantUnitScale_; }
  virtual UnitScaleTypeEnum UnitScaleType() const { return unitScaleType_; }
  virtual UnitTypeEnum ConstantTargetUnit() const { return constantTargetUnit_; }

 protected:
  // The defaults ask for no scaling; the millimetre target below is stored all the same.
  bool wantUnitScale_ = false;
  UnitScaleTypeEnum unitScaleType_ = UnitScaleNone;
  UnitTypeEnum constantTargetUnit_ = UnitMillimetre;
};

class MIVO_API EditableUnitScaleSettings : public UnitScaleSettings {
 public:
  EditableUnitScaleSettings() = default;
  EditableUnitScaleSettings(const EditableUnitScaleSettings&) = default;
  // Copies the three stored fields of the base class. Getters overridden in a class derived from
  // it are not consulted, so what they answer is not carried over.
  explicit EditableUnitScaleSettings(const UnitScaleSettings& other) : UnitScaleSettings(other) {}
  ~EditableUnitScaleSettings() override;
  // The three setters are independent: choosing a scale type or a target unit does not switch
  // scaling on.
  void SetWantUnitScale(bool value) { wantUnitScale_ = value; }
  void SetUnitScaleType(UnitScaleTypeEnum value) { unitScaleType_ = value; }
  void SetConstantTargetUnit(UnitTypeEnum value) { constantTargetUnit_ = value; }
};

}  // namespace Mivo
