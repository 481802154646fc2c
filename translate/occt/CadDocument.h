#pragma once

#include <optional>
#include <string>

#include <Message_ProgressRange.hxx>
#include <TDocStd_Document.hxx>

#include "translate/occt/CadFormat.h"

namespace Mivo::Translate {

// The units a document is read in.
struct CadUnitRequest {
  std::optional<double> outputInMetres;  // read straight in this unit; none: in the file's own
  std::optional<double> modelInMetres;   // the file's numbers are in this unit, whatever it says
};

// A model file read into an assembly document (XCAF) with its names, colours and layers. The
// document owns every shape; the positions are in positionsInMetres.
struct CadDocument {
  Handle(TDocStd_Document) document;
  std::optional<double> declaredInMetres;   // the unit the file states; none for BREP
  std::optional<double> positionsInMetres;  // none: the file's numbers as they stand, unit unknown
};

// Reads the file. Throws FileException when it cannot be opened, std::runtime_error naming the
// file when the reader rejects its content.
CadDocument ReadCadDocument(const std::string& path, CadFormat format, const CadUnitRequest& units,
                            const Message_ProgressRange& progress);

}  // namespace Mivo::Translate
