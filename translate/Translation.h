#pragma once

#include <chrono>

#include "translate/Arguments.h"

namespace Mivo::Translate {

// Reads the input, prepares it as the plug-in asks, streams it to the plug-in and reports the
// files written (unless quiet). Throws on failure, having written nothing for a model that
// yields no triangles.
void Translate(const Arguments& args, std::chrono::steady_clock::time_point start);

}  // namespace Mivo::Translate
