// Asks, when its object starts, whether the cloud services can be used here (the configuration
// works, the service answers), and raises one of its events with the answer. What the scene does
// with the answer is the scene's business; nothing in the game waits for it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace velkaro {

class ServicesInit : public Component {
 public:
  std::vector<std::function<void()>> OnServicesLoaded;
  std::vector<std::function<void()>> OnUserdIsLogedIn;  // never raised
  std::vector<std::function<void()>> OnServicesFailed;
  // Why the services are not available, once OnServicesFailed has been raised.
  std::string failure;

  void Start() override;
};

}  // namespace velkaro
