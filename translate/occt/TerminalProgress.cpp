#include "translate/occt/TerminalProgress.h"

#include <Message_ProgressScope.hxx>

#include <cstdio>

namespace Mivo::Translate {

TerminalProgress::~TerminalProgress() {
  if (shown_ >= 0) std::fputs("\r\033[K", stderr);
}

void TerminalProgress::Show(const Message_ProgressScope& scope, const Standard_Boolean force) {
  // The stage is the outermost named scope: ours, above the reader's and the mesher's.
  const char* stage = nullptr;
  for (const Message_ProgressScope* s = &scope; s; s = s->Parent())
    if (s->Name() && *s->Name()) stage = s->Name();
  const int percent = static_cast<int>(GetPosition() * 100.0);
  if (!force && percent == shown_ && stage == stage_) return;
  shown_ = percent;
  stage_ = stage;
  std::fprintf(stderr, "\r\033[Kmivo-translate: %s %d%%", stage ? stage : "", percent);
  std::fflush(stderr);
}

}  // namespace Mivo::Translate
