// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>

namespace Mivo::Translate {

// The path a reader is given for an input: the input itself, or, when the format is named
// (--format), a name of that extension in a private temporary directory: standard input copied
// there, or a link to a file whose own extension says otherwise. Owns the directory and removes
// it when destroyed.
class StagedInput {
 public:
  // Throws std::runtime_error when standard input cannot be copied or the directory made.
  StagedInput(const std::string& input, const std::optional<std::string>& format);
  ~StagedInput();
  StagedInput(const StagedInput&) = delete;
  StagedInput& operator=(const StagedInput&) = delete;

  const std::string& Path() const { return path_; }
  // A reader's message with the staged path put back as the user named the input.
  std::string Shown(std::string message) const;

 private:
  std::string input_, path_, directory_;
};

}  // namespace Mivo::Translate
