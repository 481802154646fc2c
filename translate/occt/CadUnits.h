// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

namespace Mivo::Translate {

// The units a model is read in, in metres.
struct CadUnitRequest {
  std::optional<double> output;  // read straight in this unit; none: in the file's own
  std::optional<double> model;   // the file's numbers are in this unit, whatever it says
};

// The unit of the positions read from a file that declares declared (none: states no unit): the
// output unit asked for, else the model's. None when neither the file nor the user says what
// the numbers are: they are then taken as they stand.
std::optional<double> PositionsUnit(const std::optional<double>& declared,
                                    const CadUnitRequest& units);

// The factor from a file's numbers to the positions, for a reader that does not scale.
double NumbersToPositions(const std::optional<double>& declared, const CadUnitRequest& units);

}  // namespace Mivo::Translate
