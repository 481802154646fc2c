// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <vector>

#include "host/Export.h"
#include "host/Strings.h"

namespace Mivo {

// Ordered list of object ids.
class MIVO_API IdSet {
 public:
  IdSet() = default;
  IdSet(std::initializer_list<UTF8String> ids) : ids_(ids) {}
  std::size_t Size() const { return ids_.size(); }
  bool IsEmpty() const { return ids_.empty(); }
  const UTF8String& At(std::size_t i) const { return ids_.at(i); }
  void Add(const UTF8String& id) { ids_.push_back(id); }

 private:
  std::vector<UTF8String> ids_;
};

// Ordered list of id sets: a mesh's render-style groups.
class MIVO_API IdSetSet {
 public:
  IdSetSet() = default;
  IdSetSet(std::initializer_list<IdSet> sets) : sets_(sets) {}
  std::size_t Size() const { return sets_.size(); }
  bool IsEmpty() const { return sets_.empty(); }
  const IdSet& At(std::size_t i) const { return sets_.at(i); }
  void Add(const IdSet& set) { sets_.push_back(set); }

 private:
  std::vector<IdSet> sets_;
};

// An id that says which kind of container it came from.
class MIVO_API TypesafeId {
 public:
  explicit TypesafeId(UTF8String id) : id_(std::move(id)) {}
  const UTF8String& Id() const { return id_; }

 private:
  UTF8String id_;
};

class MIVO_API FileChildId : public TypesafeId {
  using TypesafeId::TypesafeId;
};
class MIVO_API PartChildId : public TypesafeId {
  using TypesafeId::TypesafeId;
};
class MIVO_API GeometricSetChildId : public TypesafeId {
  using TypesafeId::TypesafeId;
};

}  // namespace Mivo
