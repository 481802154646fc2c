// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// A model's structure (names, colours, instances, notes, and where each array lies in the
// storage) as bytes, so that a reader process can hand the model to the host; the arrays
// themselves stay where they are.
std::vector<std::byte> EncodeModel(const ImportedModel& model);

// Fills model, whose storage holds the arrays, from bytes that EncodeModel made. Throws
// std::runtime_error for bytes that do not decode or refer to data outside the storage: the
// host does not trust the reader process.
void DecodeModel(const std::byte* bytes, std::size_t size, ImportedModel& model);

}  // namespace Mivo::Translate
