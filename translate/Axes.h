// SPDX-License-Identifier: MIT
#pragma once

#include "translate/ImportedModel.h"
#include "translate/Transform.h"

namespace Mivo::Translate {

// The rotation that turns the direction from onto the direction to: none when they are one,
// half a turn about x when they are opposite, else a quarter turn about from x to. A rotation,
// never a mirror: the model keeps its handedness.
Transform UpRotation(const SignedAxis& from, const SignedAxis& to);

}  // namespace Mivo::Translate
