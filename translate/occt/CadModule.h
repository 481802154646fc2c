// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "translate/model/ModelReader.h"

// The entry point of each CAD reader module (BrepModule.cpp, XcafModule.cpp), which CadReader
// looks up by this name once it has loaded the module: reads the file as ModelReader::Read says.
// Each definition is marked extern "C" too: a C function of another signature does not compile.
extern "C" __attribute__((visibility("default"))) void MivoImportCad(
    const std::string& path, const Mivo::Translate::ReadOptions& options,
    Mivo::Translate::ImportedModel& model);
