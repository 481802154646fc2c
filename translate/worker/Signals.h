// SPDX-License-Identifier: MIT
#pragma once

namespace Mivo::Translate {

// In a worker, SIGINT, SIGTERM, SIGHUP and SIGQUIT interrupt the job: a handler asks the host
// model to stop (HostModel::RequestInterruption), so that the plug-in gives up the file it writes
// cleanly; a second one ends the process at once. A handler rather than a thread that awaits
// them: a process that has started a thread pays for a lock in every malloc and free, and
// building a large mesh makes millions of them. SIGPIPE and SIGXFSZ are ignored, so that their
// causes come back as write errors with the system's reason.
void HandleStopSignals();

}  // namespace Mivo::Translate
