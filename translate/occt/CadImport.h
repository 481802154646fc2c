// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressScope.hxx>

#include "translate/model/ModelReader.h"
#include "translate/occt/ShapeParts.h"

namespace Mivo::Translate {

// What a reader of B-rep files found: the leaf parts, and the units of their positions.
struct CadParts {
  CadLeafParts parts;
  std::optional<double> declaredInMetres;   // the unit the file states
  std::optional<double> positionsInMetres;  // none: the file's numbers as they stand
};

// Shows the progress of an import on the terminal that the options name, if any: reading
// first, then meshing. Each range is to be used up before the next is asked for.
class ImportProgress {
 public:
  explicit ImportProgress(const ReadOptions& options);
  Message_ProgressRange Reading();
  Message_ProgressRange Meshing();

 private:
  Handle(Message_ProgressIndicator) indicator_;
  Message_ProgressScope whole_;
  std::optional<Message_ProgressScope> stage_;
};

// Solids have nothing to write unless they are tessellated: throws std::runtime_error when the
// host asks for no tessellation.
void RequireTessellation(const std::string& path, const ReadOptions& options);

// Meshes each product of the parts once, to the tolerance the options ask for, and fills model:
// each leaf part an instance of its product's meshes, one mesh for the faces without a colour
// of their own (which take the instance's) and one for each face colour. Throws
// std::runtime_error naming the file when it has no surfaces, or a part that cannot be meshed.
void FillModel(const std::string& path, const CadParts& read, const ReadOptions& options,
               const Message_ProgressRange& meshing, ImportedModel& model);

}  // namespace Mivo::Translate
