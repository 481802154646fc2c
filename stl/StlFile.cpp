// SPDX-License-Identifier: MIT
#include "stl/StlFile.h"

#include "stl/AsciiStlWriter.h"
#include "stl/BinaryStlWriter.h"

namespace Mivo {

// Chooses between the text and the binary writer. Text ignores byte order and colours; null
// colours become a default FacetColors that lives through the call.
bool WriteStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes,
                  const StlForm& form) {
  if (!form.binary) return WriteAsciiStlFile(path, meshes);
  FacetColors none;
  return WriteBinaryStlFile(path, meshes, form.reverseBytes, form.colors ? *form.colors : none);
}

}  // namespace Mivo
