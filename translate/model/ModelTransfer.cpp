// SPDX-License-Identifier: MIT
#include "translate/model/ModelTransfer.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Mivo::Translate {

namespace {

// Flattens a model into one run of bytes and rebuilds it from them. Encoder and Decoder are a
// matched pair: fields carry no tags, so both sides must handle the same fields in the same order
// and widths. The values of large arrays are not in the bytes, just their offset and count, so the
// decoding model must reach the same storage. Decoding checks lengths against the bytes left and
// throws on a mismatch, by when the model may be partly filled.
constexpr std::uint32_t kMagic = 0x4d49564d;  // "MVIM"

class Encoder {
 public:
  template <class T>
  void Put(const T& value) {
    // Values go out as raw memory in the machine's own byte order and layout, so both ends must
    // agree on the types.
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* bytes = reinterpret_cast<const std::byte*>(&value);
    out_.insert(out_.end(), bytes, bytes + sizeof value);
  }
  void Put(const std::string& text) {
    Put<std::uint64_t>(text.size());
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    out_.insert(out_.end(), bytes, bytes + text.size());
  }
  // A flag byte, then the value if there is one: an empty optional double takes 1 byte, a set one
  // 9.
  template <class T>
  void Put(const std::optional<T>& value) {
    Put<std::uint8_t>(value.has_value());
    if (value) Put(*value);
  }
  template <class T>
  void Put(const Array<T>& array) {
    Put<std::uint64_t>(array.Offset());
    Put<std::uint64_t>(array.size());
  }
  std::vector<std::byte> Take() { return std::move(out_); }

 private:
  std::vector<std::byte> out_;
};

class Decoder {
 public:
  Decoder(const std::byte* bytes, std::size_t size, ImportedModel& model)
      : at_(bytes), end_(bytes + size), model_(model) {}

  template <class T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    Need(sizeof value);
    // Copied rather than cast, because a string of any length before it can leave the value
    // unaligned.
    std::memcpy(&value, at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  std::string GetString() {
    const std::uint64_t size = Get<std::uint64_t>();
    // Checked before the string is built, so that a damaged length can neither read past the end
    // nor ask for a huge allocation.
    Need(size);
    std::string text(reinterpret_cast<const char*>(at_), static_cast<std::size_t>(size));
    at_ += size;
    return text;
  }
  template <class T>
  std::optional<T> GetOptional() {
    if (Get<std::uint8_t>() == 0) return std::nullopt;
    return Get<T>();
  }
  template <class T>
  void GetArray(Array<T>& array) {
    const std::uint64_t offset = Get<std::uint64_t>();
    const std::uint64_t count = Get<std::uint64_t>();
    // Keeps count * sizeof(T) from wrapping round to a small size that would look valid.
    if (count > SIZE_MAX / sizeof(T)) Fail();
    model_.Attach(array, offset, count);
  }
  // A count of records that take at least recordBytes each.
  std::uint64_t GetCount(std::size_t recordBytes) {
    const std::uint64_t count = Get<std::uint64_t>();
    // Dividing avoids the overflow that count * recordBytes could have. With 146 bytes left and
    // records of at least 73, a count of 2 passes and 3 fails, before the caller resizes anything.
    if (count > static_cast<std::uint64_t>(end_ - at_) / recordBytes) Fail();
    return count;
  }
  bool AtEnd() const { return at_ == end_; }

  [[noreturn]] static void Fail() {
    throw std::runtime_error("the reader process handed back a damaged model");
  }

 private:
  void Need(std::uint64_t bytes) const {
    // Compares with the bytes left instead of advancing at_ first, which could overflow the
    // pointer.
    if (bytes > static_cast<std::uint64_t>(end_ - at_)) Fail();
  }

  const std::byte* at_;
  const std::byte* end_;
  ImportedModel& model_;
};

}  // namespace

std::vector<std::byte> EncodeModel(const ImportedModel& model) {
  Encoder out;
  out.Put(kMagic);
  out.Put(model.unitInMetres);
  out.Put<std::uint8_t>(model.scaledOnReading);
  out.Put(model.declaredUnitInMetres);
  out.Put(model.tessellated);
  out.Put(model.up);
  out.Put(model.notes.points);
  out.Put(model.notes.lines);
  out.Put<std::uint8_t>(model.notes.cutShort);
  out.Put<std::uint64_t>(model.notes.warnings.size());
  for (const std::string& warning : model.notes.warnings) out.Put(warning);
  out.Put<std::uint64_t>(model.meshes.size());
  for (const ImportedMesh& mesh : model.meshes) {
    out.Put(mesh.name);
    out.Put(mesh.positions);
    out.Put(mesh.cornerCounts);
    out.Put(mesh.corners);
    out.Put(mesh.polygonColors);
    out.Put(mesh.color);
  }
  out.Put<std::uint64_t>(model.instances.size());
  for (const ImportedInstance& instance : model.instances) {
    out.Put(instance.name);
    out.Put(instance.toFile);
    out.Put<std::uint64_t>(instance.meshes.size());
    for (const std::uint32_t mesh : instance.meshes) out.Put(mesh);
    out.Put(instance.color);
  }
  return out.Take();
}

void DecodeModel(const std::byte* bytes, std::size_t size, ImportedModel& model) {
  Decoder in(bytes, size, model);
  if (in.Get<std::uint32_t>() != kMagic) Decoder::Fail();
  model.unitInMetres = in.GetOptional<double>();
  model.scaledOnReading = in.Get<std::uint8_t>() != 0;
  model.declaredUnitInMetres = in.GetOptional<double>();
  model.tessellated = in.GetOptional<ImportedModel::Tessellation>();
  model.up = in.GetOptional<SignedAxis>();
  // The axis indexes arrays of three when the model is turned.
  if (model.up &&
      (model.up->axis < 0 || model.up->axis > 2 || (model.up->sign != 1 && model.up->sign != -1)))
    Decoder::Fail();
  model.notes.points = in.Get<std::uint64_t>();
  model.notes.lines = in.Get<std::uint64_t>();
  model.notes.cutShort = in.Get<std::uint8_t>() != 0;
  for (std::uint64_t i = in.GetCount(8); i > 0; --i) model.notes.warnings.push_back(in.GetString());
  // The least a mesh takes: 8 bytes for the name's length, 16 for each of four arrays (offset and
  // count) and 1 for the colour's flag, 73 in all. A field added to the encoding changes this sum.
  model.meshes.resize(in.GetCount(8 + 4 * 16 + 1));
  for (ImportedMesh& mesh : model.meshes) {
    mesh.name = in.GetString();
    in.GetArray(mesh.positions);
    in.GetArray(mesh.cornerCounts);
    in.GetArray(mesh.corners);
    in.GetArray(mesh.polygonColors);
    mesh.color = in.GetOptional<Rgba>();
  }
  // Likewise for an instance: the name's length, the transform, the count of mesh indices and the
  // colour's flag.
  model.instances.resize(in.GetCount(8 + sizeof(Transform) + 8 + 1));
  for (ImportedInstance& instance : model.instances) {
    instance.name = in.GetString();
    instance.toFile = in.Get<Transform>();
    instance.meshes.resize(in.GetCount(4));
    for (std::uint32_t& mesh : instance.meshes) mesh = in.Get<std::uint32_t>();
    instance.color = in.GetOptional<Rgba>();
  }
  // Bytes left over mean that the two sides disagree on the layout, even if each read succeeded.
  if (!in.AtEnd()) Decoder::Fail();
}

}  // namespace Mivo::Translate
