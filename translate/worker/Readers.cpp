// SPDX-License-Identifier: MIT
#include "translate/worker/Readers.h"

#include <assimp/Importer.hpp>
#include <memory>
#include <vector>

#include "translate/assimp/AssimpReader.h"
#include "translate/model/Paths.h"
#include "translate/occt/CadReader.h"
#ifdef MIVO_TEST_READERS
#include "translate/tests/FaultyReader.h"
#endif

namespace Mivo::Translate {

namespace {

// Readers of particular formats come first; the last one takes every file.
std::vector<std::unique_ptr<ModelReader>> MakeReaders() {
  std::vector<std::unique_ptr<ModelReader>> readers;
#ifdef MIVO_TEST_READERS
  readers.push_back(std::make_unique<FaultyReader>());
#endif
  readers.push_back(std::make_unique<CadReader>());
  // Keep this one last: ReaderFor answers readers.back() for a file whose reader none of them
  // claims.
  readers.push_back(std::make_unique<AssimpReader>());
  return readers;
}

}  // namespace

const ModelReader& ReaderFor(const std::string& path) {
  // Built once, on the first call; the references handed out stay valid because the vector is
  // never changed afterwards.
  static const std::vector<std::unique_ptr<ModelReader>> readers = MakeReaders();
  for (const auto& reader : readers)
    if (reader->Reads(path)) return *reader;
  return *readers.back();
}

bool IsModelFileName(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  // A name without an extension is passed over here, though ReaderFor would still find a reader
  // for it.
  if (extension.empty()) return false;
  for (const char* cad : {"step", "stp", "iges", "igs", "brep"})
    if (extension == cad) return true;
#ifdef MIVO_TEST_READERS
  if (extension == FaultyReader::kExtension) return true;
#endif
  // Made when the first name gets past the tests above, then kept for later names. Assimp is asked
  // with the dot, which LowerCaseExtension leaves out.
  static const Assimp::Importer importer;
  return importer.IsExtensionSupported("." + extension);
}

}  // namespace Mivo::Translate
