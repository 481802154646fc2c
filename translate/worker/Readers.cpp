// SPDX-License-Identifier: MIT
#include <memory>
#include <vector>

#include "translate/assimp/AssimpReader.h"
#include "translate/model/ModelReader.h"
#include "translate/occt/CadReader.h"

namespace Mivo::Translate {

namespace {

// Readers of particular formats come first; the last one takes every file.
std::vector<std::unique_ptr<ModelReader>> MakeReaders() {
  std::vector<std::unique_ptr<ModelReader>> readers;
  readers.push_back(std::make_unique<CadReader>());
  readers.push_back(std::make_unique<AssimpReader>());
  return readers;
}

}  // namespace

const ModelReader& ReaderFor(const std::string& path) {
  static const std::vector<std::unique_ptr<ModelReader>> readers = MakeReaders();
  for (const auto& reader : readers)
    if (reader->Reads(path)) return *reader;
  return *readers.back();
}

}  // namespace Mivo::Translate
