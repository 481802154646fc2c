// SPDX-License-Identifier: MIT
// mivo-translate: turns a model file into STL through the STL plug-in.

#include <chrono>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "host/IOUtil.h"
#include "hostmodel/Interruption.h"
#include "translate/cli/Arguments.h"
#include "translate/report/Report.h"
#include "translate/worker/Signals.h"
#include "translate/worker/Translation.h"

namespace {

// A signal that came while the run failed for another reason (a reader killed with its process
// group, a pipe closed) is what the user is told of.
int Interrupted(int signal) {
  std::cerr << "mivo-translate: interrupted\n";
  return 128 + signal;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace Mivo::Translate;
  const auto start = std::chrono::steady_clock::now();
  BlockStopSignals();
  std::vector<std::string> kept;
  try {
    const Arguments args = ParseArguments(argc, argv);
    if (args.help) {
      std::cout << UsageText();
    } else if (args.version) {
      std::cout << "mivo-translate " << Mivo::IOUtil::MivoBuildVersion().Str() << "\n";
    } else {
      Translate(args, start, kept);
    }
    if (const int signal = Mivo::HostModel::InterruptionSignal()) return Interrupted(signal);
    return 0;
  } catch (const UsageError& error) {
    PrintError(std::cerr, error.what());
    return 2;
  } catch (const Mivo::HostModel::Interrupted& interrupted) {
    PrintKeptFiles(std::cerr, kept);
    return Interrupted(interrupted.Signal());
  } catch (const std::bad_alloc&) {
    PrintError(std::cerr, "out of memory");
  } catch (const std::exception& error) {
    if (const int signal = Mivo::HostModel::InterruptionSignal()) {
      PrintKeptFiles(std::cerr, kept);
      return Interrupted(signal);
    }
    PrintError(std::cerr, error.what());
  }
  PrintKeptFiles(std::cerr, kept);
  return 1;
}
