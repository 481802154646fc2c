#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes samples/assembly.gltf: a small robot arm of coloured parts at nested transforms.

The arm stands on a two-coloured base (one mesh of two materials), turns on a turntable, and
carries a gripper whose right finger is the left finger's mesh mirrored. The elbow reuses the
turntable's cylinder. Every solid is closed and wound counter-clockwise seen from outside.
glTF lengths are metres: the base is 120 mm long. Run: /usr/bin/python3 samples/make-sample.py
"""

import base64
import json
import math
import os
import struct


def box(sx, sy, sz, cx=0.0, cy=0.0, cz=0.0):
    """A box of size sx, sy, sz centred on (cx, cy, cz)."""
    x0, x1 = cx - sx / 2, cx + sx / 2
    y0, y1 = cy - sy / 2, cy + sy / 2
    z0, z1 = cz - sz / 2, cz + sz / 2
    p = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
    # Corner k has x from bit 2, y from bit 1, z from bit 0; each face wound outwards.
    quads = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    return p, [t for q in quads for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]


def cylinder(radius, height, segments=32):
    """A cylinder about the y axis, from y=0 to y=height."""
    p = []
    for i in range(segments):
        a = 2 * math.pi * i / segments
        p += [(radius * math.cos(a), 0.0, -radius * math.sin(a)),
              (radius * math.cos(a), height, -radius * math.sin(a))]
    bottom, top = len(p), len(p) + 1
    p += [(0.0, 0.0, 0.0), (0.0, height, 0.0)]
    tris = []
    for i in range(segments):
        j = (i + 1) % segments
        b0, t0, b1, t1 = 2 * i, 2 * i + 1, 2 * j, 2 * j + 1
        tris += [(b0, b1, t1), (b0, t1, t0), (bottom, b1, b0), (top, t0, t1)]
    return p, tris


def finger(length, width, thickness):
    """An L-shaped finger: a bar along x with a hook at its tip towards +z, the profile in the
    xz plane extruded along y. It is not symmetric in z, so its mirror image is another part."""
    h = thickness
    profile = [(0, 0), (length, 0), (length, 2.5 * h), (length - h, 2.5 * h), (length - h, h), (0, h)]
    n = len(profile)
    p = [(x, -width / 2, z) for x, z in profile] + [(x, width / 2, z) for x, z in profile]
    # The profile runs counter-clockwise seen from -y; the bar and hook as two rectangles.
    caps = [(0, 1, 4), (0, 4, 5), (1, 2, 3), (1, 3, 4)]
    tris = [(a, b, c) for a, b, c in caps] + [(n + a, n + c, n + b) for a, b, c in caps]
    for i in range(n):
        j = (i + 1) % n
        tris += [(i, n + i, n + j), (i, n + j, j)]
    return p, tris


def rotation(axis, degrees):
    h = math.radians(degrees) / 2
    q = [0.0, 0.0, 0.0, math.cos(h)]
    q["xyz".index(axis)] = math.sin(h)
    return [round(v, 9) for v in q]


class Gltf:
    def __init__(self):
        self.data = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "samples/make-sample.py"},
                    "scene": 0, "scenes": [{"name": "Robot arm", "nodes": []}], "nodes": [],
                    "meshes": [], "materials": [], "accessors": [], "bufferViews": []}

    def material(self, name, rgb):
        self.doc["materials"].append({"name": name, "pbrMetallicRoughness": {
            "baseColorFactor": list(rgb) + [1.0], "metallicFactor": 0.1, "roughnessFactor": 0.6}})
        return len(self.doc["materials"]) - 1

    def _view(self, payload, target):
        while len(self.data) % 4:
            self.data.append(0)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": len(self.data),
                                        "byteLength": len(payload), "target": target})
        self.data += payload
        return len(self.doc["bufferViews"]) - 1

    def primitive(self, solid, material):
        points, tris = solid
        view = self._view(b"".join(struct.pack("<3f", *v) for v in points), 34962)
        lo = [min(v[k] for v in points) for k in range(3)]
        hi = [max(v[k] for v in points) for k in range(3)]
        self.doc["accessors"].append({"bufferView": view, "componentType": 5126,
                                      "count": len(points), "type": "VEC3",
                                      "min": [round(v, 6) for v in lo],
                                      "max": [round(v, 6) for v in hi]})
        view = self._view(b"".join(struct.pack("<3H", *t) for t in tris), 34963)
        self.doc["accessors"].append({"bufferView": view, "componentType": 5123,
                                      "count": 3 * len(tris), "type": "SCALAR"})
        n = len(self.doc["accessors"])
        return {"attributes": {"POSITION": n - 2}, "indices": n - 1, "material": material}

    def mesh(self, name, primitives):
        self.doc["meshes"].append({"name": name, "primitives": primitives})
        return len(self.doc["meshes"]) - 1

    def node(self, name, mesh=None, parent=None, **placement):
        node = {"name": name, **placement}
        if mesh is not None:
            node["mesh"] = mesh
        self.doc["nodes"].append(node)
        index = len(self.doc["nodes"]) - 1
        if parent is None:
            self.doc["scenes"][0]["nodes"].append(index)
        else:
            self.doc["nodes"][parent].setdefault("children", []).append(index)
        return index

    def write(self, path):
        uri = "data:application/octet-stream;base64," + base64.b64encode(self.data).decode()
        self.doc["buffers"] = [{"byteLength": len(self.data), "uri": uri}]
        with open(path, "w") as out:
            json.dump(self.doc, out, indent=1)
            out.write("\n")


def main():
    g = Gltf()
    grey = g.material("Graphite", (0.30, 0.32, 0.36))
    yellow = g.material("Signal yellow", (0.95, 0.75, 0.10))
    orange = g.material("Orange", (0.95, 0.45, 0.10))
    blue = g.material("Blue", (0.15, 0.35, 0.80))
    red = g.material("Red", (0.80, 0.10, 0.10))

    base = g.mesh("Base", [g.primitive(box(0.12, 0.02, 0.08, cy=0.01), grey),
                           g.primitive(box(0.10, 0.004, 0.01, cy=0.022, cz=0.030), yellow)])
    drum = g.mesh("Drum", [g.primitive(cylinder(0.025, 0.015), orange)])
    arm = g.mesh("Arm link", [g.primitive(box(0.09, 0.016, 0.02, cx=0.045), blue)])
    grip = g.mesh("Finger", [g.primitive(finger(0.035, 0.012, 0.005), red)])
    palm = g.mesh("Palm", [g.primitive(box(0.01, 0.018, 0.046, cx=-0.005), grey)])

    root = g.node("Base", base)
    table = g.node("Turntable", drum, root, translation=[0.0, 0.02, 0.0], rotation=rotation("y", 30))
    lower = g.node("Lower arm", arm, table, translation=[0.0, 0.025, 0.0],
                   rotation=rotation("z", 50))
    elbow = g.node("Elbow", drum, lower, translation=[0.09, 0.0, -0.012],
                   rotation=rotation("x", 90), scale=[0.5, 1.6, 0.5])
    upper = g.node("Upper arm", arm, lower, translation=[0.09, 0.0, 0.0],
                   rotation=rotation("z", -95), scale=[0.8, 0.8, 0.8])
    hand = g.node("Gripper", palm, upper, translation=[0.1, 0.0, 0.0])
    g.node("Right finger", grip, hand, translation=[0.0, 0.0, -0.02])
    # The left finger: the same mesh mirrored through the arm's plane, its hook facing the right.
    g.node("Left finger", grip, hand, translation=[0.0, 0.0, 0.02], scale=[1.0, 1.0, -1.0])
    assert elbow and upper

    g.write(os.path.join(os.path.dirname(os.path.abspath(__file__)), "assembly.gltf"))


if __name__ == "__main__":
    main()
