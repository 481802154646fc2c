// SPDX-License-Identifier: MIT
#include "translate/occt/CadDocument.h"

#include <IGESCAFControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include <cctype>
#include <stdexcept>
#include <type_traits>

#include "translate/model/Errors.h"

namespace Mivo::Translate {

namespace {

struct NamedUnit {
  const char* name;  // as the file spells it, in capitals
  double metres;
};

// The length units that STEP files name (SI prefixes and the conversion-based units of
// AP203/AP214) and, by flag, the units of IGES's global section.
constexpr NamedUnit kStepUnits[] = {
    {"MILLIMETRE", 0.001}, {"MILLIMETER", 0.001}, {"CENTIMETRE", 0.01},  {"CENTIMETER", 0.01},
    {"METRE", 1.0},        {"METER", 1.0},        {"KILOMETRE", 1000.0}, {"KILOMETER", 1000.0},
    {"MICROMETRE", 1e-6},  {"MICROMETER", 1e-6},  {"INCH", 0.0254},      {"FOOT", 0.3048},
    {"MILE", 1609.344},    {"MIL", 2.54e-5},
};

struct IgesUnit {
  int flag;
  double metres;
};
constexpr IgesUnit kIgesUnits[] = {
    {1, 0.0254}, {2, 0.001},   {4, 0.3048}, {5, 1609.344}, {6, 1.0},
    {7, 1000.0}, {8, 2.54e-5}, {9, 1e-6},   {10, 0.01},    {11, 2.54e-8},
};

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void DeclareUnit(STEPCAFControl_Reader& reader, CadDocument& read) {
  TColStd_SequenceOfAsciiString lengths, angles, solidAngles;
  reader.ChangeReader().FileUnits(lengths, angles, solidAngles);
  for (int i = 1; i <= lengths.Length() && !read.declaredInMetres; ++i) {
    const std::string name = Upper(lengths.Value(i).ToCString());
    for (const NamedUnit& unit : kStepUnits)
      if (name == unit.name) {
        read.declaredInMetres = unit.metres;
        break;
      }
  }
}

void DeclareUnit(IGESControl_Reader& reader, CadDocument& read) {
  const Handle(IGESData_IGESModel) model = reader.IGESModel();
  if (model.IsNull()) return;
  const int flag = model->GlobalSection().UnitFlag();
  for (const IgesUnit& unit : kIgesUnits)
    if (flag == unit.flag) read.declaredInMetres = unit.metres;
}

// The unit that the document is read in, so that the reader's own scaling, from the unit the
// file declares, lands in the unit asked for even when the file's numbers are in another.
double DocumentUnit(const CadDocument& read, const CadUnitRequest& units) {
  const double declared = read.declaredInMetres.value_or(0.001);
  const double model = units.model.value_or(declared);
  return declared * units.output.value_or(model) / model;
}

// Reads the file into read.document with its names, colours, layers and declared unit; rejected
// is the reason given for a file that the reader does not accept.
template <class Reader>
void ReadWith(const std::string& path, const char* rejected, CadDocument& read,
              const CadUnitRequest& units, const Message_ProgressRange& progress) {
  Reader reader;
  reader.SetColorMode(true);
  reader.SetNameMode(true);
  reader.SetLayerMode(true);
  // Colours of nested occurrences (one screw of a sub-assembly) are read only when asked for.
  if constexpr (std::is_same_v<Reader, STEPCAFControl_Reader>) reader.SetSHUOMode(true);
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone) ThrowBadFormat(path, rejected);
  DeclareUnit(reader, read);
  read.positionsInMetres = PositionsUnit(read.declaredInMetres, units);
  XCAFDoc_DocumentTool::SetLengthUnit(read.document, DocumentUnit(read, units));
  if (!reader.Transfer(read.document, progress))
    ThrowBadFormat(path, "the reader could not make shapes of its content");
}

}  // namespace

CadDocument ReadCadDocument(const std::string& path, CadFormat format, const CadUnitRequest& units,
                            const Message_ProgressRange& progress) {
  CheckReadable(path);
  // The readers report to the default messenger, which prints on standard output.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  // Shapes without a name in the file get none, rather than their type's ("SOLID") or their
  // label's ("=>[0:1:1:2]"): parts without a name are named after the file.
  XCAFDoc_ShapeTool::SetAutoNaming(false);
  CadDocument read;
  XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", read.document);
  try {
    switch (format) {
      case CadFormat::Step:
        ReadWith<STEPCAFControl_Reader>(path, "not a STEP file that the reader accepts", read,
                                        units, progress);
        break;
      case CadFormat::Iges:
        ReadWith<IGESCAFControl_Reader>(path, "not an IGES file that the reader accepts", read,
                                        units, progress);
        break;
      case CadFormat::Brep:
        throw std::logic_error("BREP files are read without an assembly document");
    }
  } catch (const Standard_Failure& failure) {
    ThrowBadFormat(path, std::string("the reader failed: ") + failure.GetMessageString());
  }
  return read;
}

}  // namespace Mivo::Translate
