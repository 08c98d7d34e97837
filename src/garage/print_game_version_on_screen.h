// Shows the game's version on a label when it starts.
#pragma once

#include <string_view>

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/text.h"

namespace velkaro {

// The version the build was made as ("0.1.0").
std::string_view GameVersion();

class PrintGameVersionOnScreen : public Component {
 public:
  Handle<Text> txtVersion;

  void Start() override;
};

}  // namespace velkaro
