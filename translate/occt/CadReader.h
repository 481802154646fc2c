// SPDX-License-Identifier: MIT
#pragma once

#include "translate/model/ModelReader.h"

namespace Mivo::Translate {

// Reads STEP, IGES and BREP files (known by their extension or their first bytes) with Open
// CASCADE, tessellated to the tolerance asked for (see CadImport.h). The readers live in two
// modules of their own (BREP; STEP and IGES), loaded on the first read of their kind, so that
// the host starts without Open CASCADE's libraries.
class CadReader final : public ModelReader {
 public:
  bool Reads(const std::string& path) const override;
  void Read(const std::string& path, const ReadOptions& options,
            ImportedModel& model) const override;
  std::string MemoryOptions() const override;
};

}  // namespace Mivo::Translate
