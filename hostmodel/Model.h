// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/IConsumer.h"
#include "hostmodel/Containers.h"
#include "hostmodel/Interruption.h"
#include "hostmodel/PolygonMesh.h"

namespace Mivo::HostModel {

// A prepared model as a host streams it: owns its objects and hands them to a consumer in the
// order they were added, which must put children before the containers that list them.
class Model {
 public:
  template <class T, class... Args>
  T& Add(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *object;
    deliveries_.push_back([&added](IConsumer& consumer) { consumer.Consume(&added); });
    objects_.push_back(std::move(object));
    return added;
  }

  // Hands every object to the consumer, in order, without starting or ending a run. Throws
  // Interrupted before the next object once an interruption was requested.
  void StreamTo(IConsumer& consumer) const {
    for (const auto& deliver : deliveries_) {
      ThrowIfInterrupted();
      deliver(consumer);
    }
  }
  // A whole run: BeginProcess, every object, EndProcess (also when a Consume call throws).
  void Translate(IConsumer& consumer) const;

 private:
  std::vector<std::unique_ptr<IModelObject>> objects_;
  std::vector<std::function<void(IConsumer&)>> deliveries_;
};

}  // namespace Mivo::HostModel
