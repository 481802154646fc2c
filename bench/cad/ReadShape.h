// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

// The shape of a STEP, IGES or BREP file (by its extension), read the plain way: one shape, no
// assembly document, in millimetres. Throws std::runtime_error when the file cannot be read.
TopoDS_Shape ReadShape(const std::string& path);
