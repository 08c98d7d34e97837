/*
 * Upper-cases a copy of the text and writes it back only on a difference, so a repeated call
 * changes nothing.
 */
#include "garage/input_field_uper_case.h"

#include <string>

namespace velkaro {

void InputFieldUperCase::CheckText(InputField& field) {
  std::string upper = field.text();
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper != field.text()) field.SetText(upper);
}

}  // namespace velkaro
