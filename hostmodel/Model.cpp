// SPDX-License-Identifier: MIT
#include "hostmodel/Model.h"

namespace Mivo::HostModel {

// Runs a complete translation by wrapping StreamTo in BeginProcess and EndProcess. BeginProcess
// stands outside the try block, so EndProcess is not called if it throws. Any exception from
// streaming, Interrupted included, is passed on after EndProcess.
void Model::Translate(IConsumer& consumer) const {
  consumer.BeginProcess(nullptr, nullptr);
  try {
    StreamTo(consumer);
  } catch (...) {
    consumer.EndProcess();
    throw;
  }
  consumer.EndProcess();
}

}  // namespace Mivo::HostModel
