#pragma once

#include <Message_ProgressIndicator.hxx>

namespace Mivo::Translate {

// Shows how far reading and meshing have come on one line of standard error, which should be a
// terminal: the stage and a percentage, redrawn as they change, the line cleared when the
// indicator goes away.
class TerminalProgress final : public Message_ProgressIndicator {
 public:
  ~TerminalProgress() override;

 protected:
  void Show(const Message_ProgressScope& scope, const Standard_Boolean force) override;

 private:
  int shown_ = -1;  // the percentage on the line, -1 for none
  const char* stage_ = nullptr;
};

}  // namespace Mivo::Translate
