// SPDX-License-Identifier: MIT
#pragma once

#include "host/Strings.h"
#include "host/UniqueName.h"

namespace Mivo {

// A part's name made safe to put in a file name: path separators and control characters
// become "_", so the file stays in the output directory and the path is not cut short.
UTF16String FileNameSafePartName(const UTF16String& name);

// The output path of a part's own file: "_" and the part's unique name go in front of the first
// ".stl" (any case) of the path's last component, or at the end when it has none.
UTF8String PartOutputPath(const UTF8String& outputPath, const UTF8String& uniquePartName);

// The output path of a part's own file, its name made safe and unique by `names`. A name that
// would make the file's name longer than its directory allows is cut short on a character
// boundary, the "_" joint and the extension kept; each answer is still one that `names` never
// gave before, so two parts never share a file.
UTF8String PartFilePath(const UTF8String& outputPath, const UTF16String& partName,
                        UniqueName& names);

}  // namespace Mivo
