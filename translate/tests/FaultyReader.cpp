// SPDX-License-Identifier: MIT
#include "translate/tests/FaultyReader.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "translate/model/Errors.h"
#include "translate/model/Paths.h"

namespace Mivo::Translate {

namespace {

void ReadBox(ImportedModel& model) {
  const double corners[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
  const std::uint32_t faces[] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  ImportedMesh mesh;
  model.Assign(mesh.positions, corners, 24);
  model.Assign(mesh.corners, faces, 36);
  const std::vector<std::uint32_t> counts(12, 3);
  model.Assign(mesh.cornerCounts, counts);
  model.meshes.push_back(std::move(mesh));
  ImportedInstance instance;
  instance.name = "Box";
  instance.meshes = {0};
  model.instances.push_back(std::move(instance));
}

}  // namespace

bool FaultyReader::Reads(const std::string& path) const {
  return LowerCaseExtension(path) == kExtension;
}

void FaultyReader::Read(const std::string& path, const ReadOptions&, ImportedModel& model) const {
  CheckReadable(path);
  std::ifstream file(path);
  std::string what;
  double seconds = 0;
  file >> what >> seconds;
  if (what == "crash") {
    ::raise(SIGSEGV);
  } else if (what == "abort") {
    std::abort();
  } else if (what == "exit") {
    ::_exit(7);
  } else if (what == "hang") {
    for (;;) ::pause();
  } else if (what == "eat") {
    // Touched, so that it is resident, and kept, as a runaway reader's.
    static std::vector<std::vector<char>> eaten;
    for (;;) eaten.emplace_back(std::size_t{1} << 20, '\1');
  } else if (what == "child-eats") {
    // The memory is a child's: only a limit over the worker's whole tree sees it.
    if (::fork() == 0) {
      ::prctl(PR_SET_NAME, "mivo-eater");
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Bounded, should the limit fail to see it.
      static std::vector<std::vector<char>> eaten;
      while (eaten.size() < 1024) eaten.emplace_back(std::size_t{1} << 20, '\1');
      for (;;) ::pause();
    }
    for (;;) ::pause();
  } else if (what == "stray") {
    // A child left behind, that the worker never waits for.
    if (::fork() == 0) {
      ::prctl(PR_SET_NAME, "mivo-stray");
      for (;;) ::pause();
    }
    ReadBox(model);
  } else if (what == "box") {
    if (seconds > 0) ::usleep(static_cast<useconds_t>(seconds * 1e6));
    ReadBox(model);
  } else {
    ThrowBadFormat(path, "no fault named \"" + what + "\"");
  }
}

}  // namespace Mivo::Translate
