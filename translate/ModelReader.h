#pragma once

#include <string>

#include "translate/ImportedModel.h"

namespace Mivo::Translate {

// What the host asks of a reader.
struct ReadOptions {
  bool triangulate = true;  // polygons of more than three corners are split into triangles
};

// A reader of one family of model files: it fills the neutral model and knows nothing of the
// plug-in. Readers hold no state between reads.
class ModelReader {
 public:
  virtual ~ModelReader() = default;
  // Whether this reader takes the file, judged by its name (the file is not opened).
  virtual bool Reads(const std::string& path) const = 0;
  // Fills model from the file. Throws FileException when the file cannot be opened or read,
  // std::runtime_error naming the file and the reason when its content is not a model.
  virtual void Read(const std::string& path, const ReadOptions& options,
                    ImportedModel& model) const = 0;
};

// The reader for a file: the first built-in reader that takes it; assimp takes any file that
// the others do not.
const ModelReader& ReaderFor(const std::string& path);

}  // namespace Mivo::Translate
