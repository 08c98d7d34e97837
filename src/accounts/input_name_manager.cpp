/*
 * Runs the panel that edits the locally stored player name; the stored name decides whether the
 * panel opens at start and whether cancel may close it.
 */
#include "accounts/input_name_manager.h"

#include <string>

#include "platform/core/world.h"
#include "platform/rooms/room_service_host.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

void InputNameManager::Start() {
  if (world().prefs().GetString(keys::PlayerName, "").empty() && inputNamePanel)
    inputNamePanel->SetActive(true);
}

void InputNameManager::ShowNamePanel() {
  if (inputFieldName) inputFieldName->SetText(world().prefs().GetString(keys::PlayerName, ""));
  if (inputNamePanel) inputNamePanel->SetActive(true);
}

void InputNameManager::btnOK() {
  const std::string name = inputFieldName ? inputFieldName->text() : std::string();
  // An empty entry changes nothing and leaves the panel open.
  if (name.empty()) return;
  PrefsStore& prefs = world().prefs();
  prefs.SetString(keys::PlayerName, name);
  prefs.Save();
  if (inputNamePanel) inputNamePanel->SetActive(false);
  // The name is already saved here, so a world without a room service still keeps it.
  if (world().FindSystem<RoomServiceHost>()) Rooms(world()).SetNickName(name);
}

void InputNameManager::btnCancel() {
  if (!world().prefs().GetString(keys::PlayerName, "").empty() && inputNamePanel)
    inputNamePanel->SetActive(false);
}

}  // namespace velkaro
