// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace Mivo::Translate {

// What --version prints: the translator's version and those of the readers it was built with.
std::string VersionText();

}  // namespace Mivo::Translate
