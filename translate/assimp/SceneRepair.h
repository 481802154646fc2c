// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <assimp/scene.h>

namespace Mivo::Translate {

// Mends the flaws of an imported scene that concern one element, before the scene is validated,
// so that one flaw does not cost the whole file: a mesh without vertices or faces is left out
// (the nodes that list it list it no more), and a name that the validator would refuse (a NUL
// character in it, or too long) is taken away, so that its part is named as an unnamed one is;
// a warning names each. What STL cannot hold (lights, cameras, animations, bones) is dropped.
void RepairScene(aiScene& scene, std::vector<std::string>& warnings);

}  // namespace Mivo::Translate
