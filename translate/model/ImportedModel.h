// SPDX-License-Identifier: MIT
#pragma once

// The model as every reader hands it to the host: what a file holds, in the file's own terms,
// before the host prepares it for the plug-in (transforms, units, axes, triangles, colours).
//
// - Meshes hold positions in the file's own coordinates and unit, as doubles, and polygons as
//   corner counts with one flat list of vertex indices, so that polygons of any size survive
//   when the plug-in asks for no tessellation. A colour may be given per polygon (it wins) and
//   per mesh.
// - Instances are the leaf parts that place meshes: a name, the transform from the meshes'
//   coordinates to the file's, the meshes they show (one mesh may serve many instances, as a
//   meshed product of an assembly does) and a colour for those of their meshes that have none.
// - The file's declared unit and up axis, when it states them, and notes for the user about
//   what the file held that is not written.
//
// The large arrays live in blocks that the model owns: an Array is a view that stays valid for
// the model's life, allocated with ImportedModel::Allocate or filled with Assign.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "translate/model/Transform.h"

namespace Mivo::Translate {

// A colour as fractions 0 ... 1.
struct Rgba {
  float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

// A run of values in the model's storage.
template <class T>
class Array {
 public:
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  const T* data() const { return data_; }
  std::size_t size() const { return static_cast<std::size_t>(size_); }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  friend class ImportedModel;
  T* data_ = nullptr;
  std::uint64_t size_ = 0;
};

struct ImportedMesh {
  std::string name;                   // may be empty
  Array<double> positions;            // x, y, z of each vertex
  Array<std::uint32_t> cornerCounts;  // one per polygon
  Array<std::uint32_t> corners;       // the polygons' vertex indices, one polygon after another
  Array<Rgba> polygonColors;          // empty, or one per polygon
  std::optional<Rgba> color;          // for polygons without a colour of their own

  std::size_t VertexCount() const { return positions.size() / 3; }
  std::size_t PolygonCount() const { return cornerCounts.size(); }
};

struct ImportedInstance {
  std::string name;                   // the part's name; empty: the host names it after the file
  Transform toFile;                   // from the meshes' coordinates to the file's
  std::vector<std::uint32_t> meshes;  // indices into ImportedModel::meshes
  std::optional<Rgba> color;          // for those of its meshes that have no colour
};

// A direction along one of the file's axes, as in "Y up".
struct SignedAxis {
  int axis = 2;  // 0 x, 1 y, 2 z
  int sign = 1;  // +1 or -1
  bool operator==(const SignedAxis& o) const { return axis == o.axis && sign == o.sign; }
};

// What the file held that is not written, for the summary; the host adds what it leaves out.
struct ImportNotes {
  std::uint64_t points = 0;           // faces of one corner
  std::uint64_t lines = 0;            // faces of two corners
  bool cutShort = false;              // the file ends early; what stood before the cut was read
  std::vector<std::string> hidden;    // the names of parts left out as the file hides them
  std::vector<std::string> warnings;  // anything else, one line each, without a newline
};

class ImportedModel {
 public:
  ImportedModel() = default;
  ImportedModel(ImportedModel&&) = default;
  ImportedModel& operator=(ImportedModel&&) = default;

  // Room for count values, made the content of array; the caller writes them at the pointer
  // answered, which stays valid for the model's life. The room is not cleared, so that its
  // pages take memory only once written. Throws std::bad_alloc.
  template <class T>
  T* Allocate(Array<T>& array, std::size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t));
    if (count > SIZE_MAX / sizeof(T) - sizeof(std::max_align_t)) throw std::bad_alloc();
    const std::size_t blocks =
        (count * sizeof(T) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
    blocks_.emplace_back(new std::max_align_t[blocks]);
    array.data_ = reinterpret_cast<T*>(blocks_.back().get());
    array.size_ = count;
    return array.data_;
  }
  template <class T>
  void Assign(Array<T>& array, const T* values, std::size_t count) {
    T* to = Allocate(array, count);
    for (std::size_t i = 0; i < count; ++i) to[i] = values[i];
  }
  template <class T>
  void Assign(Array<T>& array, const std::vector<T>& values) {
    Assign(array, values.data(), values.size());
  }
  std::vector<ImportedMesh> meshes;
  std::vector<ImportedInstance> instances;
  std::optional<double> unitInMetres;  // the unit the file declares, or that its positions are in
  // A reader that scales as it reads (to ReadOptions' units, the model's unit as the user gives
  // it) says so: unitInMetres is then the positions' unit, and this is what the file declares.
  bool scaledOnReading = false;
  std::optional<double> declaredUnitInMetres;
  // For a model that the reader tessellated: the largest distance of a triangle from its surface,
  // as measured, and the tolerance it kept, in the positions' unit.
  struct Tessellation {
    double deviation = 0.0;
    double tolerance = 0.0;
  };
  std::optional<Tessellation> tessellated;
  std::optional<SignedAxis> up;  // the up axis the file declares
  ImportNotes notes;

 private:
  std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;  // the arrays' values
};

}  // namespace Mivo::Translate
