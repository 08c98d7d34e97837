/*
 * Start copies the build's VELKARO_VERSION to the label, if one is set.
 */
#include "garage/print_game_version_on_screen.h"

namespace velkaro {

std::string_view GameVersion() { return VELKARO_VERSION; }

void PrintGameVersionOnScreen::Start() {
  if (txtVersion) txtVersion->SetText(GameVersion());
}

}  // namespace velkaro
