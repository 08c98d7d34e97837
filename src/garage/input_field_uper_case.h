// Keeps a text field in capitals (a room code): bound to the field's change, it rewrites the text
// in upper case when it is not already. Letters outside a..z are kept as typed.
#pragma once

#include "platform/core/object.h"
#include "platform/ui/widgets.h"

namespace velkaro {

class InputFieldUperCase : public Component {
 public:
  void CheckText(InputField& field);
};

}  // namespace velkaro
