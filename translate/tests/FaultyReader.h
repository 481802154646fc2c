// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "translate/model/ModelReader.h"

namespace Mivo::Translate {

// A reader built into the test build only, for the paths that a broken reader takes: a
// ".fault" file says what to do in its first word: "crash" (SIGSEGV), "abort", "hang" (forever),
// "eat" (memory, until stopped), "child-eats" (a child of the reader eats it), "exit" (the
// process ends at once), "stray" (a closed cube, and a child left running), or "box" (a closed
// cube, read after the delay in seconds that may follow: "box 2").
class FaultyReader final : public ModelReader {
 public:
  static constexpr const char* kExtension = "fault";
  bool Reads(const std::string& path) const override;
  void Read(const std::string& path, const ReadOptions& options,
            ImportedModel& model) const override;
};

}  // namespace Mivo::Translate
