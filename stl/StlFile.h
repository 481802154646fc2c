// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "host/ModelObjects.h"
#include "host/Strings.h"
#include "stl/ColorEncoding.h"

namespace Mivo {

// What one file is written as: text, or binary with its byte order and colours.
struct StlForm {
  bool binary = true;
  bool reverseBytes = false;      // binary: the machine is big-endian
  FacetColors* colors = nullptr;  // binary: not owned; none gives a file without colour
};

// Writes the meshes as one STL file at `path` in the form given; answers whether it wrote one
// (none for no meshes). Throws FileException when the file cannot be written.
bool WriteStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes,
                  const StlForm& form);

}  // namespace Mivo
