// SPDX-License-Identifier: MIT
// Open CASCADE's own STL route, as its users write it: read the shape, mesh it with BRepMesh at a
// deflection (and an angle), write it with StlAPI_Writer.
//   stlapi-route INPUT OUTPUT.stl DEFLECTION ANGLE_DEGREES

#include <BRepMesh_IncrementalMesh.hxx>
#include <StlAPI_Writer.hxx>

#include <cmath>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "ReadShape.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: stlapi-route INPUT OUTPUT.stl DEFLECTION ANGLE_DEGREES\n";
    return 2;
  }
  try {
    const TopoDS_Shape shape = ReadShape(argv[1]);
    BRepMesh_IncrementalMesh(shape, std::atof(argv[3]), false, std::atof(argv[4]) * M_PI / 180,
                             true);
    StlAPI_Writer writer;
    writer.ASCIIMode() = false;
    if (!writer.Write(shape, argv[2])) throw std::runtime_error("cannot write the STL file");
  } catch (const std::exception& error) {
    std::cerr << "stlapi-route: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
