// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace Mivo {

// Whether a value asked for exists. Operations that may find nothing answer this.
enum IsValueSpecifiedEnum : std::int32_t {
  ValueNotSpecified = 0,
  ValueSpecified = 1,
};

// What went wrong with a file.
enum FileErrorCodeEnum : std::int32_t {
  FileErrorNone = 0,
  FileErrorNotFound = 1,
  FileErrorReadFailed = 2,
  FileErrorBadFormat = 3,
  FileErrorAccessDenied = 4,
  FileErrorInUse = 5,
  FileErrorOpenForWriteFailed = 6,
  FileErrorWriteFailed = 7,
  FileErrorContentTooLarge = 8,
};

// Which component of a translation raised an exception.
enum ComponentRoleEnum : std::int32_t {
  ComponentRoleUnknown = 0,
  ComponentRoleHost = 1,
  ComponentRoleProducer = 2,
  ComponentRoleConsumer = 3,
};

// Length units a host can scale a model to.
enum UnitTypeEnum : std::int32_t {
  UnitMillimetre = 0,
  UnitCentimetre = 1,
  UnitMetre = 2,
  UnitInch = 3,
  UnitFoot = 4,
};

// How a host scales model units for a consumer.
enum UnitScaleTypeEnum : std::int32_t {
  UnitScaleNone = 0,            // positions stay in the model's own unit
  UnitScaleToConstantUnit = 1,  // positions are converted to ConstantTargetUnit()
};

}  // namespace Mivo
