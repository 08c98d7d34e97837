// Everything the game puts on the room service, in one table: the player properties, the room
// property and the remote calls, with who may send each call. These strings are the room traffic
// every member speaks, so they never change, spelling included.
#pragma once

#include <string_view>

namespace velkaro::room_traffic {

// --- player properties (each member's own table) ---
inline constexpr std::string_view PlayerLevel = "PlayerLevel";    // int: experience points
inline constexpr std::string_view PlayerAvatar = "PlayerAvatar";  // int: avatar number
inline constexpr std::string_view PlayerCar = "PlayerCar";        // int: garage position of the car
inline constexpr std::string_view BodyCamo = "BodyCamo";          // int: paint number
inline constexpr std::string_view FinishTime = "FinishTime";      // float: race time, s (int 0 at start)

// --- room properties ---
inline constexpr std::string_view Map = "Map";  // int: map id 0..4

// --- remote calls ---
inline constexpr std::string_view SetMap = "SetMap";                                  // int map id
inline constexpr std::string_view WriteMessageFromPlayer = "WriteMessageFromPlayer";  // string line
inline constexpr std::string_view TimerSetByMasterClient = "TimerSetByMasterClient";  // int second
inline constexpr std::string_view PlayerFinishedRace = "PlayerFinishedRace";          // float time, s

// Only the room's master sends these; a receiver ignores them from anyone else (the server refuses
// them too, but a client does not lean on that).
constexpr bool OnlyFromMaster(std::string_view method) {
  return method == SetMap || method == TimerSetByMasterClient;
}

}  // namespace velkaro::room_traffic
