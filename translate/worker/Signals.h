// SPDX-License-Identifier: MIT
#pragma once

namespace Mivo::Translate {

// In a worker, SIGINT, SIGTERM, SIGHUP and SIGQUIT interrupt the job: they are blocked from the
// start and awaited on a thread of their own, which asks the host model to stop
// (HostModel::RequestInterruption), so that the plug-in gives up the file it writes cleanly; a
// second one ends the process at once. SIGPIPE and SIGXFSZ are ignored, so that their causes
// come back as write errors with the system's reason. Call first, before any other thread
// exists.
void AwaitStopSignalsOnAThread();

}  // namespace Mivo::Translate
