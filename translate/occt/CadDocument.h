// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

#include <Message_ProgressRange.hxx>
#include <TDocStd_Document.hxx>

#include "translate/occt/CadFormat.h"
#include "translate/occt/CadUnits.h"

namespace Mivo::Translate {

// A model file read into an assembly document (XCAF) with its names, colours and layers. The
// document owns every shape; the positions are in positionsInMetres.
struct CadDocument {
  Handle(TDocStd_Document) document;
  std::optional<double> declaredInMetres;   // the unit the file states
  std::optional<double> positionsInMetres;  // none: the file's numbers as they stand, unit unknown
};

// Reads a STEP or IGES file. Throws FileException when it cannot be opened, std::runtime_error
// naming the file when the reader rejects its content.
CadDocument ReadCadDocument(const std::string& path, CadFormat format, const CadUnitRequest& units,
                            const Message_ProgressRange& progress);

}  // namespace Mivo::Translate
