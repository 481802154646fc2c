#pragma once

namespace Mivo::Translate {

// Sets the process up before any other thread exists: SIGINT, SIGTERM, SIGHUP and SIGQUIT are
// blocked and awaited on a thread of their own, which asks the host model to stop
// (HostModel::RequestInterruption), so that the file being written is given up cleanly; a
// second such signal ends the process at once. SIGPIPE and SIGXFSZ are ignored, so that their
// causes come back as write errors with the system's reason.
void HandleSignals();

}  // namespace Mivo::Translate
