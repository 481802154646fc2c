// SPDX-License-Identifier: MIT
#include "translate/building/Axes.h"

namespace Mivo::Translate {

namespace {

struct Direction {
  double v[3] = {0, 0, 0};
};

Direction Along(const SignedAxis& axis) {
  Direction d;
  d.v[axis.axis] = axis.sign;
  return d;
}

Direction Cross(const Direction& a, const Direction& b) {
  Direction c;
  for (int i = 0; i < 3; ++i)
    c.v[i] = a.v[(i + 1) % 3] * b.v[(i + 2) % 3] - a.v[(i + 2) % 3] * b.v[(i + 1) % 3];
  return c;
}

}  // namespace

std::string AxisName(const SignedAxis& axis) {
  return std::string(axis.sign < 0 ? "-" : "") + static_cast<char>('x' + axis.axis);
}

Transform UpRotation(const SignedAxis& from, const SignedAxis& to) {
  Transform r;
  if (from == to) return r;
  if (from.axis == to.axis) {  // opposite: half a turn about an axis across both
    const int about = from.axis == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i) r.m[i][i] = i == about ? 1 : -1;
    return r;
  }
  // A quarter turn about n = from x to: v -> (n.v) n + n x v.
  const Direction n = Cross(Along(from), Along(to));
  for (int j = 0; j < 3; ++j) {
    Direction e;
    e.v[j] = 1;
    const Direction turned = Cross(n, e);
    for (int i = 0; i < 3; ++i) r.m[i][j] = n.v[i] * n.v[j] + turned.v[i];
  }
  return r;
}

}  // namespace Mivo::Translate
