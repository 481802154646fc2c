// SPDX-License-Identifier: MIT
#pragma once

#include <Message_ProgressIndicator.hxx>

namespace Mivo::Translate {

// Shows how far reading and meshing have come on one line of a terminal: the stage and a
// percentage, redrawn as they change, the line cleared when the indicator goes away. The caller
// keeps the descriptor open meanwhile.
class TerminalProgress final : public Message_ProgressIndicator {
 public:
  explicit TerminalProgress(int descriptor) : descriptor_(descriptor) {}
  ~TerminalProgress() override;

 protected:
  void Show(const Message_ProgressScope& scope, const Standard_Boolean force) override;

 private:
  void Print(const char* text) const;

  const int descriptor_;
  int shown_ = -1;  // the percentage on the line, -1 for none
  const char* stage_ = nullptr;
};

}  // namespace Mivo::Translate
