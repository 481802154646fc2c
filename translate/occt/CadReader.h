#pragma once

#include "translate/ModelReader.h"

namespace Mivo::Translate {

// Reads STEP, IGES and BREP files with Open CASCADE: each leaf part of the assembly becomes an
// instance, each product is meshed once, to the tolerance asked for, and welded so that closed
// solids come out closed; faces with colours of their own become meshes of their own.
class CadReader final : public ModelReader {
 public:
  bool Reads(const std::string& path) const override;
  void Read(const std::string& path, const ReadOptions& options,
            ImportedModel& model) const override;
};

}  // namespace Mivo::Translate
