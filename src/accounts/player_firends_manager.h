// The friends search: looks a player up by user name and reports each match to the log. It is
// the only part of a friends feature; no flow creates, answers or removes a friend entry.
#pragma once

#include "base/handle.h"
#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class PlayerFirendsManager : public Component {
 public:
  Handle<InputField> inputField_Search;

  // Starts the search; nobody waits for it. Nothing is shown, nor on failure.
  void FindPlayer();
  void FindPlayerAsync();
};

}  // namespace velkaro
