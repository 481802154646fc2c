// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace Mivo::Translate {

// The first bytes, at most limit, of the first member of a zip archive whose name pleases
// wanted; nothing when the archive cannot be read or has no such member.
std::optional<std::string> ReadZipMember(const std::string& archive,
                                         const std::function<bool(const std::string&)>& wanted,
                                         std::size_t limit);

}  // namespace Mivo::Translate
