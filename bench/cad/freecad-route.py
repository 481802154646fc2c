# SPDX-License-Identifier: MIT
# FreeCAD's route to STL, run by freecadcmd: read the shape, mesh it at a deflection and an
# angle with MeshPart, write it. Arguments (the last four): INPUT OUTPUT.stl DEFLECTION DEGREES.
import math
import sys

import MeshPart
import Part

source, output, deflection, degrees = sys.argv[-4:]
mesh = MeshPart.meshFromShape(Shape=Part.read(source), LinearDeflection=float(deflection),
                              AngularDeflection=math.radians(float(degrees)), Relative=False)
mesh.write(output)
