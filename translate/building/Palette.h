// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "hostmodel/Model.h"
#include "translate/model/ImportedModel.h"

namespace Mivo::Translate {

// The render styles of a model, one per colour as STL keeps it (8 bits a channel in the
// header), each added to the model the first time a mesh or part names it, so that it streams
// before them. Refers to the model, which must outlive it.
class Palette {
 public:
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};

  explicit Palette(HostModel::Model& model) : model_(model) {}

  // The index of a colour, kNone for none.
  std::uint32_t IndexOf(const std::optional<Rgba>& color);
  // The index of a colour given to one polygon, merged with the colours that a facet cannot
  // tell from it (5 bits a channel), so that a scan of a million colours makes at most 32768
  // styles a transparency.
  std::uint32_t IndexOfPolygonColor(const Rgba& color);
  // The grey that stands for "no colour" beside coloured facets, so that no reader paints
  // those facets in another colour (the grey assimp gives a mesh without material).
  std::uint32_t NeutralIndex() { return IndexOf(Rgba{0.6f, 0.6f, 0.6f, 1.0f}); }

  // The id of the style of index; adds the style to the model the first time.
  const UTF8String& StyleId(std::uint32_t index);
  // A style without a colour: a part that names it gets no header colour, whatever part was
  // written before it.
  const UTF8String& NoColorStyleId();

 private:
  // A colour at facet levels is kept apart from the same colour given exactly: both would
  // round to one 8-bit header colour but not always to one facet level.
  std::uint32_t Find(const Rgba& color, bool facetLevels);

  HostModel::Model& model_;
  std::unordered_map<std::uint64_t, std::uint32_t> indexOf_;  // by 8-bit RGBA and kind
  std::vector<Rgba> colors_;
  std::vector<std::optional<UTF8String>> ids_;  // set once the style is in the model
  std::optional<UTF8String> noColor_;
};

}  // namespace Mivo::Translate
