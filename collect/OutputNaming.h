#pragma once

#include "host/Strings.h"

namespace Mivo {

// A part's name made safe to put in a file name: path separators and control characters
// become "_", so the file stays in the output directory and the path is not cut short.
UTF16String FileNameSafePartName(const UTF16String& name);

// The output path of a part's own file: "_" and the part's unique name go in front of the first
// ".stl" (any case) of the path's last component, or at the end when it has none.
UTF8String PartOutputPath(const UTF8String& outputPath, const UTF8String& uniquePartName);

}  // namespace Mivo
