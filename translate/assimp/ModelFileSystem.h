// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include <assimp/DefaultIOSystem.h>

namespace Mivo::Translate {

// The file system as the importer sees it while it reads one model: the model file itself, and
// the files that it refers to (glTF buffers, OBJ material libraries, a Collada or FBX file's
// external files) only where they lie, after every link, in the model file's folder or below
// it. A file elsewhere is neither opened nor said to exist, and the first such reference is
// kept for the caller to refuse the model by; allowOutside lets references go anywhere.
// Nothing is ever opened for writing.
class ModelFileSystem final : public Assimp::DefaultIOSystem {
 public:
  ModelFileSystem(const std::string& modelPath, bool allowOutside);

  // The model file is read as these bytes instead of its own (an OBJ without the statement it
  // was cut in); they belong to the caller and must outlive the reading.
  void ReadModelAs(const char* data, std::size_t size);

  bool Exists(const char* file) const override;
  Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

  // The first reference that lies outside the folder, as the importer named it; empty when
  // there was none.
  const std::string& Refused() const { return refused_; }

 private:
  bool IsModel(const struct stat& info) const;
  // Whether a file, given as a name that the system resolves, lies in the folder; notes the
  // reference when it does not.
  bool Admits(const std::string& resolved, const char* file) const;

  std::string folder_;  // the model's folder, resolved; empty when it cannot be
  dev_t modelDevice_ = 0;
  ino_t modelInode_ = 0;
  bool allowOutside_;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  mutable std::string refused_;
};

}  // namespace Mivo::Translate
