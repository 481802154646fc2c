// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "host/Export.h"

namespace Mivo {

// Whether a host flattens geometry containers and assemblies before streaming a model.
class MIVO_API FlattenSettings {
 public:
  enum AssemblyFlattenEnum : std::int32_t {
    IntoOnePart = 0,    // all geometry of the model in one part
    IntoLeafParts = 1,  // one part per node that holds geometry
  };

  FlattenSettings() = default;
  FlattenSettings(const FlattenSettings&) = default;
  FlattenSettings& operator=(const FlattenSettings&) = default;
  virtual ~FlattenSettings();

  bool FlattenGeometryContainer() const { return flattenGeometryContainer_; }
  bool FlattenAssembly() const { return flattenAssembly_; }
  AssemblyFlattenEnum AssemblyFlatten() const { return assemblyFlatten_; }

 protected:
  bool flattenGeometryContainer_ = false;
  bool flattenAssembly_ = false;
  AssemblyFlattenEnum assemblyFlatten_ = IntoOnePart;
};

class MIVO_API EditableFlattenSettings : public FlattenSettings {
 public:
  EditableFlattenSettings() = default;
  ~EditableFlattenSettings() override;
  void SetFlattenGeometryContainer(bool value) { flattenGeometryContainer_ = value; }
  void SetFlattenAssembly(bool value, AssemblyFlattenEnum how) {
    flattenAssembly_ = value, assemblyFlatten_ = how;
  }
};

}  // namespace Mivo
