// SPDX-License-Identifier: MIT
#include "translate/occt/TerminalProgress.h"

#include <Message_ProgressScope.hxx>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Mivo::Translate {

TerminalProgress::~TerminalProgress() {
  if (shown_ >= 0) Print("\r\033[K");
}

// Straight to the descriptor: the line is whole at once, and nothing waits in a buffer.
void TerminalProgress::Print(const char* text) const {
  for (std::size_t left = std::strlen(text); left > 0;) {
    const ssize_t written = ::write(descriptor_, text, left);
    if (written <= 0) return;  // a terminal gone is no reason to stop reading
    text += written;
    left -= static_cast<std::size_t>(written);
  }
}

void TerminalProgress::Show(const Message_ProgressScope& scope, const Standard_Boolean force) {
  // The stage is the outermost named scope: ours, above the reader's and the mesher's.
  const char* stage = nullptr;
  for (const Message_ProgressScope* s = &scope; s; s = s->Parent())
    if (s->Name() && *s->Name()) stage = s->Name();
  const int percent = static_cast<int>(GetPosition() * 100.0);
  if (!stage || (!force && percent == shown_ && stage == stage_)) return;
  shown_ = percent;
  stage_ = stage;
  char line[80];
  std::snprintf(line, sizeof line, "\r\033[Kmivo-translate: %s %d%%", stage, percent);
  Print(line);
}

}  // namespace Mivo::Translate
