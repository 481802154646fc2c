// SPDX-License-Identifier: MIT
#include "translate/occt/CadReader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "translate/model/Paths.h"
#include "translate/occt/CadFormat.h"
#include "translate/occt/CadModule.h"

namespace Mivo::Translate {

namespace {

using ImportFunction = decltype(&MivoImportCad);

std::string ExecutableDirectory() {
  char path[4096];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  return DirectoryOf(std::string(path, static_cast<std::size_t>(length)));
}

// A module in the modules' folder, found from the executable's own folder as built or installed.
ImportFunction LoadImport(const char* name) {
  const std::string module = ExecutableDirectory() + "/" MIVO_MODULE_DIR "/" + name;
  // Kept loaded for the process's life.
  if (void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL))
    if (void* entry = ::dlsym(handle, "MivoImportCad"))
      return reinterpret_cast<ImportFunction>(entry);
  throw std::runtime_error(std::string("could not load the CAD reader: ") + ::dlerror());
}

}  // namespace

bool CadReader::Reads(const std::string& path) const {
  return CadFormatOf(path).has_value();
}

void CadReader::Read(const std::string& path, const ReadOptions& options,
                     ImportedModel& model) const {
  // BREP files need no assembly document, and so not its many libraries.
  if (CadFormatOf(path) == CadFormat::Brep) {
    static const ImportFunction brep = LoadImport(MIVO_BREP_MODULE);
    brep(path, options, model);
  } else {
    static const ImportFunction document = LoadImport(MIVO_XCAF_MODULE);
    document(path, options, model);
  }
}

std::string CadReader::MemoryOptions() const {
  return "--max-memory; a coarser --tolerance or --tolerance-relative, or a smaller --max-facets, "
         "needs less";
}

}  // namespace Mivo::Translate
