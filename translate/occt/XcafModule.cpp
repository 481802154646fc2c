// SPDX-License-Identifier: MIT
// The module that reads STEP and IGES files into an assembly document, which the host loads for
// its first one.

#include <Standard_Failure.hxx>

#include "translate/model/Errors.h"
#include "translate/occt/CadDocument.h"
#include "translate/occt/CadImport.h"
#include "translate/occt/CadModule.h"
#include "translate/occt/LeafParts.h"

// Checks the request and the file's format, reads the file into a document, collects its leaf
// parts and hands them to FillModel, which receives the caller's model. One ImportProgress
// supplies the ranges for both reading and meshing. C linkage keeps the exported name unmangled.
extern "C" void MivoImportCad(const std::string& path, const Mivo::Translate::ReadOptions& options,
                              Mivo::Translate::ImportedModel& model) {
  using namespace Mivo::Translate;
  RequireTessellation(path, options);
  const std::optional<CadFormat> format = CadFormatOf(path);
  if (!format || *format == CadFormat::Brep) ThrowBadFormat(path, "not a STEP or IGES file");
  ImportProgress progress(options);
  const CadDocument document = ReadCadDocument(
      path, *format, {options.outputUnitInMetres, options.modelUnitInMetres}, progress.Reading());
  CadParts read;
  try {
    // Only a Standard_Failure raised while collecting parts is reported as a bad format here;
    // exceptions from reading or from FillModel pass through to the caller.
    read = {CollectLeafParts(document.document, options.tessellation.includeHidden),
            document.declaredInMetres, document.positionsInMetres};
  } catch (const Standard_Failure& failure) {
    ThrowBadFormat(path, std::string("could not make parts of it: ") + failure.GetMessageString());
  }
  FillModel(path, read, options, progress.Meshing(), model);
}
