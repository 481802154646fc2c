// SPDX-License-Identifier: MIT
// mivo-translate: turns model files into STL through the STL plug-in. The process the user
// starts supervises; its workers, this program again, do the files.

#include <chrono>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "translate/cli/Arguments.h"
#include "translate/cli/Version.h"
#include "translate/report/Report.h"
#include "translate/supervisor/StopSignals.h"
#include "translate/supervisor/Supervisor.h"
#include "translate/worker/Confinement.h"
#include "translate/worker/Worker.h"

int main(int argc, char** argv) {
  using namespace Mivo::Translate;
  const auto start = std::chrono::steady_clock::now();
  try {
    const Arguments args = ParseArguments(argc, argv);
    if (args.IsWorker()) return RunWorker(args);
    if (args.help) {
      std::cout << UsageText();
      return 0;
    }
    if (args.version) {
      std::cout << VersionText() << ConfinementNotes();
      return 0;
    }
    CatchStopSignals();
    return Supervise(args, std::vector<std::string>(argv, argv + argc), start);
  } catch (const UsageError& error) {
    PrintError(std::cerr, error.what());
    return 2;
  } catch (const std::bad_alloc&) {
    PrintError(std::cerr, "out of memory");
  } catch (const std::exception& error) {
    PrintError(std::cerr, error.what());
  }
  // A failure that a stop signal caused (a call it interrupted) ends by the signal too.
  if (StopSignal()) EndStopSignals();
  return 1;
}
