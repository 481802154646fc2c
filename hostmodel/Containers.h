// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "host/ModelObjects.h"

namespace Mivo::HostModel {

// The containers of an in-memory model: they name their children by id.
template <class Interface, class ChildId>
class Container : public Interface {
 public:
  explicit Container(UTF8String id) : id_(std::move(id)) {}
  // Children keep the order of these calls, which is the order Child(i) answers. Neither
  // duplicates nor ids without an object are checked for.
  void AddChild(const UTF8String& id) { children_.push_back(id); }
  UTF8String ObjectId() const override { return id_; }
  std::uint64_t ChildCount() const override { return children_.size(); }
  // at() checks the index, so i >= ChildCount() throws std::out_of_range.
  ChildId Child(std::uint64_t i) const override { return ChildId(children_.at(i)); }

 private:
  UTF8String id_;
  std::vector<UTF8String> children_;
};

class GeometricSet final : public Container<IGeometricSet, GeometricSetChildId> {
 public:
  using Container::Container;
  // Replaces the whole set given before; without a call the set stays default-constructed.
  void SetRenderStyleIds(IdSet ids) { styles_ = std::move(ids); }
  IdSet RenderStyleIds() const override { return styles_; }

 private:
  IdSet styles_;
};

class Part final : public Container<IPart, PartChildId> {
 public:
  // The name is stored as given and need not be unique, because containers refer to a part by its
  // id.
  Part(UTF8String id, UTF16String name) : Container(std::move(id)), name_(std::move(name)) {}
  void SetRenderStyleIds(IdSet ids) { styles_ = std::move(ids); }
  UTF16String Name() const override { return name_; }
  IdSet RenderStyleIds() const override { return styles_; }

 private:
  UTF16String name_;
  IdSet styles_;
};

// Adds nothing to the container, since IFile asks for neither a name nor render styles.
class File final : public Container<IFile, FileChildId> {
 public:
  using Container::Container;
};

// A render style; without a colour it answers that none is specified.
class RenderStyle final : public IRenderStyle {
 public:
  explicit RenderStyle(UTF8String id) : id_(std::move(id)) {}
  // has_ records that a colour was given, because color_ holds a default value in a style without
  // one.
  RenderStyle(UTF8String id, const Color& color) : id_(std::move(id)), color_(color), has_(true) {}
  UTF8String ObjectId() const override { return id_; }
  IsValueSpecifiedEnum GetColor(Color& color) const override {
    // The caller's color is left untouched here, so it must check the answer before using it.
    if (!has_) return ValueNotSpecified;
    color = color_;
    return ValueSpecified;
  }

 private:
  UTF8String id_;
  Color color_;
  bool has_ = false;
};

}  // namespace Mivo::HostModel
