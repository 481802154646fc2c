// SPDX-License-Identifier: MIT
#include "ReadShape.h"

#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <IGESControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <STEPControl_Reader.hxx>

#include <stdexcept>

namespace {

// Picks the reader by the path's ending, and tries anything that is neither STEP nor IGES as BREP.
// The match is case-sensitive, so PART.STEP goes to the BREP reader.
bool EndsWith(const std::string& text, const char* end) {
  const std::string tail = end;
  // The size test comes first: for a shorter text the subtraction would wrap and compare would
  // throw.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

template <class Reader>
TopoDS_Shape ReadWith(Reader& reader, const std::string& path) {
  if (reader.ReadFile(path.c_str()) != IFSelect_RetDone)
    throw std::runtime_error("cannot read " + path);
  // Must precede OneShape, which gathers the transferred results.
  reader.TransferRoots();
  return reader.OneShape();
}

}  // namespace

TopoDS_Shape ReadShape(const std::string& path) {
  // Drops the default messenger's printers for the whole process, keeping its messages out of a
  // caller's stdout.
  Message::DefaultMessenger()->ChangePrinters().Clear();
  if (EndsWith(path, ".step") || EndsWith(path, ".stp")) {
    STEPControl_Reader reader;
    return ReadWith(reader, path);
  }
  if (EndsWith(path, ".iges") || EndsWith(path, ".igs")) {
    IGESControl_Reader reader;
    return ReadWith(reader, path);
  }
  TopoDS_Shape shape;
  BRep_Builder builder;
  if (!BRepTools::Read(shape, path.c_str(), builder))
    throw std::runtime_error("cannot read " + path);
  return shape;
}
