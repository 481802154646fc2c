// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// How a reader of solids tessellates them, in the unit of the positions it gives.
struct TessellationOptions {
  std::optional<double> tolerance;       // the largest distance of a triangle from its surface
  double relativeTolerance = 0.001;      // without a tolerance: this share of the model's diagonal
  double normalToleranceDegrees = 15.0;  // the largest angle between neighbouring triangles
  std::optional<double> maxEdge;         // the longest edge of a triangle
  // Solids that would need more triangles than this are refused before they are meshed; 0: no
  // limit.
  std::uint64_t maxFacets = 10'000'000;
  bool includeHidden = false;  // parts that the file marks hidden are read too
};

// What the host asks of a reader.
struct ReadOptions {
  bool triangulate = true;  // polygons of more than three corners are split into triangles
  TessellationOptions tessellation;
  // A reader that scales as it reads gives its positions in this unit (in metres).
  std::optional<double> outputUnitInMetres;
  // The file's numbers are in this unit (in metres), whatever the file declares.
  std::optional<double> modelUnitInMetres;
  // Files that the model refers to may lie outside the model file's folder.
  bool allowOutsideReferences = false;
  int progressDescriptor = -1;  // a terminal where a long read may show its progress; -1: none
  unsigned threads = 1;         // the threads a reader may mesh with (--threads)
};

// A reader of one family of model files: it fills the neutral model and knows nothing of the
// plug-in. Readers hold no state between reads.
class ModelReader {
 public:
  virtual ~ModelReader() = default;
  // Whether this reader takes the file, judged by its name or, for some, its first bytes.
  virtual bool Reads(const std::string& path) const = 0;
  // Fills model from the file. Throws FileException when the file cannot be opened or read,
  // std::runtime_error naming the file and the reason when its content is not a model.
  virtual void Read(const std::string& path, const ReadOptions& options,
                    ImportedModel& model) const = 0;
  // The options that make a read take less memory, for the message of a read that needs more
  // than it may have.
  virtual std::string MemoryOptions() const { return "--max-memory"; }
};

}  // namespace Mivo::Translate
