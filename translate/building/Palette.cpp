// SPDX-License-Identifier: MIT
#include "translate/building/Palette.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Mivo::Translate {

namespace {

// Numbers a model's colours by their 8-bit channels and creates a render style only when its id is
// first asked for. Both index methods end in Find, which hands out numbers in order of first use;
// colors_ and ids_ grow together and are addressed by that number.
std::uint32_t Byte(float fraction) {
  // Written as a negation so that NaN also gives 0.
  if (!(fraction > 0.0f)) return 0;
  return static_cast<std::uint32_t>(std::lround(std::min(fraction, 1.0f) * 255.0f));
}

// The level that a facet keeps of a fraction, as a fraction again: level / 31 gives the level
// back exactly.
float FacetLevel(float fraction) {
  // The 0.001 lifts a product that rounding left just below a whole level, so 3 / 31 stays level
  // 3; 0.5 becomes level 15.
  const double level = std::clamp(std::trunc(fraction * 31.0 + 0.001), 0.0, 31.0);
  return static_cast<float>(level / 31.0);
}

}  // namespace

std::uint32_t Palette::IndexOf(const std::optional<Rgba>& color) {
  if (!color) return kNone;
  return Find(*color, false);
}

std::uint32_t Palette::Find(const Rgba& color, bool facetLevels) {
  // Opaque red gives 0xFF0000FF when exact and 0x1FF0000FF at facet levels.
  const std::uint64_t key = Byte(color.r) | Byte(color.g) << 8 | Byte(color.b) << 16 |
                            std::uint64_t{Byte(color.a)} << 24 | std::uint64_t{facetLevels} << 32;
  const auto [found, added] = indexOf_.try_emplace(key, static_cast<std::uint32_t>(colors_.size()));
  if (added) {
    colors_.push_back(color);
    ids_.emplace_back();
  }
  return found->second;
}

std::uint32_t Palette::IndexOfPolygonColor(const Rgba& color) {
  return Find(Rgba{FacetLevel(color.r), FacetLevel(color.g), FacetLevel(color.b), color.a}, true);
}

// Throws std::out_of_range for kNone. The reference may dangle once a new colour makes ids_ grow.
const UTF8String& Palette::StyleId(std::uint32_t index) {
  std::optional<UTF8String>& id = ids_.at(index);
  if (!id) {
    id = UTF8String("style-" + std::to_string(index));
    const Rgba& c = colors_[index];
    model_.Add<HostModel::RenderStyle>(*id, Color::FromFractions(c.r, c.g, c.b, c.a));
  }
  return *id;
}

const UTF8String& Palette::NoColorStyleId() {
  if (!noColor_) {
    noColor_ = UTF8String("style-none");
    model_.Add<HostModel::RenderStyle>(*noColor_);
  }
  return *noColor_;
}

}  // namespace Mivo::Translate
