// SPDX-License-Identifier: MIT
// The module that reads BREP files, which the host loads for its first one: a BREP file has no
// names, colours or units, so it needs none of the assembly document's libraries.

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <Standard_Failure.hxx>

#include "translate/model/Errors.h"
#include "translate/occt/CadImport.h"
#include "translate/occt/CadModule.h"
#include "translate/occt/CadUnits.h"

extern "C" void MivoImportCad(const std::string& path, const Mivo::Translate::ReadOptions& options,
                              Mivo::Translate::ImportedModel& model) {
  using namespace Mivo::Translate;
  RequireTessellation(path, options);
  CheckReadable(path);
  ImportProgress progress(options);
  TopoDS_Shape shape;
  try {
    BRep_Builder builder;
    if (!BRepTools::Read(shape, path.c_str(), builder, progress.Reading()) || shape.IsNull())
      ThrowBadFormat(path, "not a BREP file that the reader accepts");
  } catch (const Standard_Failure& failure) {
    ThrowBadFormat(path, std::string("the reader failed: ") + failure.GetMessageString());
  }
  // The numbers are scaled only when the user says what they are.
  const CadUnitRequest units{options.outputUnitInMetres, options.modelUnitInMetres};
  if (const double scale = NumbersToPositions(std::nullopt, units); scale != 1.0) {
    gp_Trsf scaling;
    scaling.SetScale(gp_Pnt(), scale);
    shape = BRepBuilderAPI_Transform(shape, scaling, true).Shape();
  }
  FillModel(path, {CollectShapeParts(shape), std::nullopt, PositionsUnit(std::nullopt, units)},
            options, progress.Meshing(), model);
}
