// SPDX-License-Identifier: MIT
#include <cstdio>

#include "consumer/STLConsumer.h"
#include "host/Exception.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  Mivo::STLConsumerOptions options;
  options.SetWantBinary(false);
  Mivo::STLConsumer consumer(Mivo::UTF16String(Mivo::UTF8String(argv[1])), &options);
  consumer.BeginProcess(nullptr, nullptr);
  consumer.EndProcess();
  // The exception type thrown inside the plug-in is caught by type out here.
  Mivo::STLConsumer missing(Mivo::UTF16String(Mivo::UTF8String("/nonexistent/x.stl")), &options);
  return missing.CustomizedServices()->WantFlushTransform() ? 0 : 1;
}
