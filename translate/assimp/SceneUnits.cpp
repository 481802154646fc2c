// SPDX-License-Identifier: MIT
#include "translate/assimp/SceneUnits.h"

#include <assimp/commonMetaData.h>
#include <assimp/defs.h>
#include <assimp/metadata.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>

#include "translate/assimp/MappedFile.h"
#include "translate/assimp/MeshConversion.h"
#include "translate/assimp/ZipMember.h"
#include "translate/model/Errors.h"
#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

constexpr SignedAxis kYUp{1, 1};
constexpr SignedAxis kZUp{2, 1};
// Enough of a file to hold its declarations, which come first.
constexpr std::size_t kHead = 64 * 1024;

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

std::optional<double> MetadataNumber(const aiMetadata& metadata, const char* key) {
  float f = 0.0f;
  double d = 0.0;
  std::int32_t i = 0;
  if (metadata.Get(key, d)) return d;
  if (metadata.Get(key, f)) return f;
  if (metadata.Get(key, i)) return i;
  return std::nullopt;
}

// The value of an XML attribute within the first start tag named element.
std::optional<std::string> Attribute(const std::string& xml, const char* element,
                                     const char* attribute) {
  std::size_t tag = 0;
  const std::string open = std::string("<") + element;
  while ((tag = xml.find(open, tag)) != std::string::npos) {
    const std::size_t after = tag + open.size();
    if (after < xml.size() && (std::isspace(static_cast<unsigned char>(xml[after])) ||
                               xml[after] == '>' || xml[after] == '/'))
      break;
    tag = after;
  }
  if (tag == std::string::npos) return std::nullopt;
  const std::size_t close = xml.find('>', tag);
  const std::string start = xml.substr(tag, close == std::string::npos ? close : close - tag);
  for (std::size_t at = 0; (at = start.find(attribute, at)) != std::string::npos; ++at) {
    std::size_t value = at + std::strlen(attribute);
    if (!std::isspace(static_cast<unsigned char>(start[at - 1]))) continue;
    while (value < start.size() && start[value] == ' ') ++value;
    if (value >= start.size() || start[value] != '=') continue;
    ++value;
    while (value < start.size() && start[value] == ' ') ++value;
    if (value >= start.size() || (start[value] != '"' && start[value] != '\'')) continue;
    const std::size_t end = start.find(start[value], value + 1);
    if (end == std::string::npos) return std::nullopt;
    return start.substr(value + 1, end - value - 1);
  }
  return std::nullopt;
}

// 3MF: the unit attribute of the model part, millimetre when absent.
std::optional<double> ThreeMfUnit(const std::string& path) {
  const auto isModel = [](const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return StartsWith(lower, "3d/") && lower.size() > 6 &&
           lower.compare(lower.size() - 6, 6, ".model") == 0;
  };
  const std::optional<std::string> xml = ReadZipMember(path, isModel, kHead);
  if (!xml) return std::nullopt;
  static const std::pair<const char*, double> kUnits[] = {
      {"micron", 1e-6}, {"millimeter", 1e-3}, {"centimeter", 1e-2},
      {"inch", 0.0254}, {"foot", 0.3048},     {"meter", 1.0}};
  const std::string unit = Attribute(*xml, "model", "unit").value_or("millimeter");
  for (const auto& [name, metres] : kUnits)
    if (unit == name) return metres;
  return std::nullopt;
}

// Collada: <up_axis> in the asset, Y up when absent.
std::optional<SignedAxis> ColladaUpAxis(const std::string& head) {
  const std::size_t tag = head.find("<up_axis>");
  if (tag == std::string::npos) return kYUp;
  std::size_t value = tag + std::strlen("<up_axis>");
  while (value < head.size() && std::isspace(static_cast<unsigned char>(head[value]))) ++value;
  if (head.compare(value, 4, "X_UP") == 0) return SignedAxis{0, 1};
  if (head.compare(value, 4, "Y_UP") == 0) return kYUp;
  if (head.compare(value, 4, "Z_UP") == 0) return kZUp;
  return std::nullopt;
}

[[noreturn]] void ThrowBadUnit(const std::string& path, const std::string& stated) {
  ThrowBadFormat(path, "its unit is " + stated + ": a unit must be a positive length");
}

// Collada: the asset's <unit meter="...">, which the importer applies to the whole model. One
// that is zero, negative or no number would collapse or mirror it.
void CheckColladaUnit(const std::string& path, const std::string& head) {
  const std::optional<std::string> meter = Attribute(head, "unit", "meter");
  if (!meter) return;
  // Read as the importer reads it: a decimal comma is a point, whatever the locale.
  std::string text = *meter;
  std::replace(text.begin(), text.end(), ',', '.');
  double metres = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), metres);
  const bool number = error == std::errc() && end == text.data() + text.size();
  if (!number || !std::isfinite(metres) || metres <= 0.0)
    ThrowBadUnit(path, "<unit meter=\"" + *meter + "\">");
}

// FBX: the axis and sign of its global settings, Y up when absent.
std::optional<SignedAxis> FbxUpAxis(const aiMetadata& metadata) {
  const int axis = static_cast<int>(MetadataNumber(metadata, "UpAxis").value_or(1));
  const int sign = static_cast<int>(MetadataNumber(metadata, "UpAxisSign").value_or(1));
  if (axis < 0 || axis > 2 || (sign != 1 && sign != -1)) return std::nullopt;
  return SignedAxis{axis, sign};
}

}  // namespace

Transform SetDeclaredUnitAndAxis(const aiScene& scene, const std::string& path,
                                 ImportedModel& model) {
  const std::string extension = LowerCaseExtension(path);
  aiString format;
  const std::string importer =
      scene.mMetaData && scene.mMetaData->Get(AI_METADATA_SOURCE_FORMAT, format) ? format.C_Str()
                                                                                 : "";
  if (StartsWith(importer, "glTF")) {
    model.unitInMetres = 1.0;
    model.up = kYUp;
  } else if (StartsWith(importer, "Collada")) {
    const MappedFile file(path);
    const std::string head(file.begin(), std::min(file.size(), kHead));
    CheckColladaUnit(path, head);
    model.unitInMetres = 1.0;  // the importer puts <unit meter="..."> into the root's transform
    model.up = ColladaUpAxis(head);
  } else if (importer.find("FBX") != std::string::npos) {
    const std::optional<double> centimetres = MetadataNumber(*scene.mMetaData, "UnitScaleFactor");
    if (centimetres && !(std::isfinite(*centimetres) && *centimetres > 0.0)) {
      std::ostringstream stated;
      stated << *centimetres << " cm (UnitScaleFactor)";
      ThrowBadUnit(path, stated.str());
    }
    if (centimetres) model.unitInMetres = *centimetres * 0.01;
    model.up = FbxUpAxis(*scene.mMetaData);
  } else if (extension == "3mf") {
    model.unitInMetres = ThreeMfUnit(path);
    model.up = kZUp;
  } else if (importer.find("IFC") != std::string::npos) {
    model.unitInMetres = 1.0;  // the importer applies the declared length unit
    model.up = kZUp;
    // The importer turns the model Y up by a quarter turn about x; turned back by the inverse
    // of the very rotation it used (its transpose), its float rounding cancels.
    aiMatrix4x4 turn;
    aiMatrix4x4::RotationX(-AI_MATH_HALF_PI_F, turn);
    return FromAssimp(turn.Transpose());
  }
  return Transform();
}

}  // namespace Mivo::Translate
