// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace Mivo::Translate {

// The B-rep formats that the Open CASCADE readers take.
enum class CadFormat { Step, Iges, Brep };

// The format of a file: an exchange structure (ISO 10303-21) by the schema its header names
// (IFC is none of these), else by its extension (.step, .stp, .iges, .igs, .brep, any case), else
// by its first bytes; none for a file of another kind or one that cannot be opened. Reads at most
// the file's first 64 KiB.
std::optional<CadFormat> CadFormatOf(const std::string& path);

}  // namespace Mivo::Translate
