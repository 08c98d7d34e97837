// The game's vocabulary: every key it keeps in the player's profile, the values of its game modes and
// player types, its scene numbers, the default car, and the small rules built on them (levels, car
// power, which scene shows which map). Every game folder may use it; it knows nothing of the rest.
// The maps themselves (how many, their names) are data: see content/map_list.h.
//
// The key strings are part of the saved profile format: existing profiles use them, spelling mistakes
// included ("Devition"), so they must never be "corrected".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/prefs/prefs_store.h"

namespace velkaro {

namespace keys {

inline constexpr std::string_view CurrentGameType = "CurrentGameType";
inline constexpr std::string_view PlayingWithBotsCount = "PlayingWithBotsCount";
inline constexpr std::string_view PlayerType = "PlayerType";
inline constexpr std::string_view PlayerName = "PlayerName";
inline constexpr std::string_view PlayerLevel = "PlayerLevel";  // experience points, not the level itself
inline constexpr std::string_view PlayerLevelDevition = "PlayerLevelDevition";  // points per level
inline constexpr std::string_view PlayerAvatar = "PlayerAvatar";
inline constexpr std::string_view SelectedCar = "SelectedCar";
inline constexpr std::string_view SelectedCarID = "SelectedCarID";
inline constexpr std::string_view SelectedCarName = "SelectedCarName";
// Per-car keys: the prefix followed by the car id (see CarCamoKey / CarLevelKey).
inline constexpr std::string_view CarCamo = "CarCamo";
inline constexpr std::string_view CarLevel = "CarLevel";  // the car's points
inline constexpr std::string_view CarLevelDevition = "CarLevelDevition";
inline constexpr std::string_view XP = "XP";
inline constexpr std::string_view SettingsControl = "SettingsControl";
inline constexpr std::string_view SettingsGraphics = "SettingsGraphics";
inline constexpr std::string_view SettingsCamera = "SettingsCamera";
inline constexpr std::string_view SettingsMaxFPS = "SettingsMaxFPS";
inline constexpr std::string_view SettingsRealtimeShadows = "SettingsRealtimeShadows";
inline constexpr std::string_view SettingsGraphicsRenderScale = "SettingsGraphicsRenderScale";
// The user id whose profile upload failed and is still owed to the cloud ("" when none is): the
// next upload or download of that account sends the local profile first, so a download never
// replaces points the cloud has not seen yet.
inline constexpr std::string_view CloudUploadPending = "CloudUploadPending";

}  // namespace keys

// "CarCamo12": prefix then the id in decimal, with no separator. Negative ids are never valid car ids and
// are refused by an assertion.
std::string CarCamoKey(int id);
std::string CarLevelKey(int id);

// Values of keys::CurrentGameType.
namespace game_mode {
inline constexpr std::string_view Practice = "Practice";
inline constexpr std::string_view PlayingWithBots = "PlayingWithBots";
inline constexpr std::string_view OnlinePrivateRace = "OnlinePrivateRace";
}  // namespace game_mode
inline constexpr std::string_view kDefaultGameMode = game_mode::Practice;

// Values of keys::PlayerType; empty means nobody has signed in yet.
namespace player_type {
inline constexpr std::string_view Player = "Player";
inline constexpr std::string_view Guest = "Guest";
inline constexpr std::string_view None = "";
}  // namespace player_type

inline constexpr int kDefaultBotsCount = 4;
// Template name of the default car, car 0 of the garage (the car loader checks that it is).
inline constexpr std::string_view kDefaultCarTemplate = "Kestrel";
inline constexpr int kDefaultLevelDivisor = 10000;

// Scene build indices: the two menus, then one scene per map in map-id order.
inline constexpr int kLoginScene = 0;
inline constexpr int kStartScene = 1;
inline constexpr int kFirstMapScene = 2;

// The scene that shows map `mapId`. No range check here: the map list says whether the id exists.
int SceneForMap(int mapId);
bool IsMenuScene(int buildIndex);

// Whole levels and points into the current level, with C++ integer division (truncates toward zero, so
// negative points give a negative level and progress). A divisor of 0 means "no levels": level 0, and the
// progress is all the points.
int LevelOf(int points, int divisor);
int ProgressOf(int points, int divisor);

// From keys::PlayerLevel (points, default 0) and keys::PlayerLevelDevition (default kDefaultLevelDivisor).
int PlayerLevel(const PrefsStore& prefs);
int PlayerProgress(const PrefsStore& prefs);
// From CarLevelKey(carId) (points, default 0) and keys::CarLevelDevition (default kDefaultLevelDivisor).
int CarLevel(const PrefsStore& prefs, int carId);

// The car gains one power step per quarter level of its points, never beyond maxCarPower.
int CarPower(int defaultCarPower, int maxCarPower, int carPoints, int playerLevelDivisor);

}  // namespace velkaro
