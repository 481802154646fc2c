// SPDX-License-Identifier: MIT
#pragma once

namespace Mivo::Translate {

// An affine transform in double precision, so that deep node hierarchies add no float error.
// Rows of a 3x4 matrix; points are column vectors.
struct Transform {
  double m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

  static Transform Scale(double factor) {
    return Transform{{{factor, 0, 0, 0}, {0, factor, 0, 0}, {0, 0, factor, 0}}};
  }

  // This transform applied after other.
  Transform operator*(const Transform& other) const {
    Transform r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 4; ++j)
        r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j] +
                    (j == 3 ? m[i][3] : 0.0);
    return r;
  }

  void Apply(const double p[3], double out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
  }

  // Negative for a mirroring transform, which turns the winding of every polygon around.
  double Determinant() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
};

}  // namespace Mivo::Translate
