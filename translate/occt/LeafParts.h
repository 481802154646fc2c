// SPDX-License-Identifier: MIT
#pragma once

#include <TDocStd_Document.hxx>

#include "translate/occt/ShapeParts.h"

namespace Mivo::Translate {

// The leaf parts of an assembly document, as its assembly structure places them, named and
// coloured as the document says; a leaf whose shape is a compound gives a part for each of its
// pieces (see PartCollector). Faces take the colours of the sub-shapes that hold them: a face's
// own colour over a wider sub-shape's, of which the first listed wins; a part takes the colour
// of a nested occurrence that names it over its instance's and product's. Leaves that the
// document marks invisible (their instance, their product, an assembly above them, or a layer
// of one of these) are left out, their names listed, unless includeHidden.
CadLeafParts CollectLeafParts(const Handle(TDocStd_Document) & document, bool includeHidden);

}  // namespace Mivo::Translate
