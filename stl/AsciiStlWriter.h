// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "host/ModelObjects.h"
#include "host/Strings.h"
#include "output/OutputFile.h"

namespace Mivo {

// The meshes as one ASCII STL solid, written to `out`, which it does not commit; nothing at all
// for no meshes.
void WriteAsciiSolid(OutputFile& out, const std::vector<IPolygonMesh*>& meshes);

// Writes the meshes as one new ASCII STL file at `path`, put in place when complete; answers
// whether it wrote one (none for no meshes).
bool WriteAsciiStlFile(const UTF8String& path, const std::vector<IPolygonMesh*>& meshes);

}  // namespace Mivo
