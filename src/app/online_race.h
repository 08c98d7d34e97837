// The room half of `velkaro race --mode online`: the member goes through the start scene's lobby
// as a player would (its NetworkManager connects to the room server, creates a room and waits for
// the others, or joins one by its code) and comes out of here with the race's map scene loaded.
//
// Time. Members are separate processes meeting on one server, so a headless member cannot run as
// fast as it can: the master's countdown would be over before the others had loaded the map, and
// the cars would never be on the road together. So an online member keeps the fixed frame time
// and paces its frames to the wall clock (FramePacer): game time runs at `pace` game seconds per
// wall second, the same on every member. A stall (a scene being built, a busy machine) is not
// made up beyond a quarter of a second, as a window drops the frames it could not draw; the
// member's own clock simply runs later from then on. Nothing of the results depends on how well
// the clocks agree: each member's finish time is its own race clock at its own finish, carried
// to everyone by "PlayerFinishedRace", so every member ranks the same times.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velkaro {

class World;
struct RaceOptions;

class FramePacer {
 public:
  // `pace`: game seconds per wall second; 0 runs frames as fast as they go.
  explicit FramePacer(double pace);
  // Waits until the frame is due on the wall clock, then runs it.
  void Frame(World& world, double dt);

 private:
  double pace_;
  std::chrono::steady_clock::time_point due_;
  bool started_ = false;
};

// Replaces the world's room service with the online one and loads the start scene, whose lobby
// controller connects; then creates the room through it (waits for `options.online.members`,
// sets the map, and starts the race: the mode stored, the map's scene loaded for everyone) or
// joins it (the mode stored, then the master's scene). Runs paced frames
// throughout, at most `frameBudget` of them (counted down). Returns why it could not, or nothing
// once the map scene has been loaded; `room` is the room's code.
std::optional<std::string> EnterOnlineRace(World& world, const RaceOptions& options, FramePacer& pacer,
                                           long long& frameBudget, std::string& room);

}  // namespace velkaro
