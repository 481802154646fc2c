// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "translate/model/ImportedModel.h"
#include "translate/model/Transform.h"

namespace Mivo::Translate {

// The axis's option spelling, e.g. "y" or "-z".
std::string AxisName(const SignedAxis& axis);

// The rotation that turns the direction from onto the direction to: none when they are one,
// half a turn about x when they are opposite, else a quarter turn about from x to. A rotation,
// never a mirror: the model keeps its handedness.
Transform UpRotation(const SignedAxis& from, const SignedAxis& to);

}  // namespace Mivo::Translate
