// SPDX-License-Identifier: MIT
#include "host/IConsumer.h"

#include "host/BaseOptions.h"

namespace Mivo {

IConsumer::~IConsumer() = default;

// The stream is left untouched, so callers must go by the answer.
IsValueSpecifiedEnum IConsumer::PreviousSnapshot(SnapshotStream&) {
  return ValueNotSpecified;
}

void IConsumer::Delete(const UTF8String&) {}

IsValueSpecifiedEnum IConsumer::ExcludedOccurrencePathCollection(OccurrencePathCollection&) {
  return ValueNotSpecified;
}

// Defining these destructors here anchors the classes' type information in the host library.
BaseOptions::~BaseOptions() = default;

IModelObject::~IModelObject() = default;
IPolygon::~IPolygon() = default;

}  // namespace Mivo
