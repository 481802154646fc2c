// mivo-translate: turns a model file that assimp reads into STL through the STL plug-in.

#include <chrono>
#include <iostream>
#include <new>

#include "host/IOUtil.h"
#include "translate/Arguments.h"
#include "translate/Report.h"
#include "translate/Translation.h"

int main(int argc, char** argv) {
  using namespace Mivo::Translate;
  const auto start = std::chrono::steady_clock::now();
  try {
    const Arguments args = ParseArguments(argc, argv);
    if (args.help) {
      std::cout << UsageText();
    } else if (args.version) {
      std::cout << "mivo-translate " << Mivo::IOUtil::MivoBuildVersion().Str() << "\n";
    } else {
      Translate(args, start);
    }
    return 0;
  } catch (const UsageError& error) {
    PrintError(std::cerr, error.what());
    return 2;
  } catch (const std::bad_alloc&) {
    PrintError(std::cerr, "out of memory");
  } catch (const std::exception& error) {
    PrintError(std::cerr, error.what());
  }
  return 1;
}
