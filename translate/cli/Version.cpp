// SPDX-License-Identifier: MIT
#include "translate/cli/Version.h"

#include <assimp/version.h>
#include <Standard_Version.hxx>

#include "host/IOUtil.h"

namespace Mivo::Translate {

std::string VersionText() {
  // assimp answers at run time, the library loaded; Open CASCADE's modules are built against
  // the headers' version.
  return "mivo-translate " + std::string(Mivo::IOUtil::MivoBuildVersion().Str()) + "\nassimp " +
         std::to_string(aiGetVersionMajor()) + "." + std::to_string(aiGetVersionMinor()) + "." +
         std::to_string(aiGetVersionPatch()) + "\nOpen CASCADE " + OCC_VERSION_COMPLETE + "\n";
}

}  // namespace Mivo::Translate
