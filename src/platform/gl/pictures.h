// The picture catalogue the UI draws from: named RGBA pictures as GL textures. Pictures come from
// code (the avatars are drawn at start, the car icons rendered from the car models); a name with no
// picture draws as its Image's plain tint.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"

namespace velkaro {

// An RGBA picture in memory, rows top first.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

class Pictures {
 public:
  Pictures() = default;
  ~Pictures();
  Pictures(const Pictures&) = delete;
  Pictures& operator=(const Pictures&) = delete;

  // Replaces any picture of that name.
  void Add(std::string name, const Picture& picture);
  // Adopts a texture made elsewhere (a render target), which this catalogue then frees.
  void AddTexture(std::string name, unsigned texture, glm::ivec2 size);
  // The texture of a name, or 0.
  unsigned Find(std::string_view name) const;
  bool Has(std::string_view name) const { return Find(name) != 0; }

 private:
  std::map<std::string, unsigned, std::less<>> textures_;
};

// The avatars of the game ("avatar_0" ...): round portraits made of simple shapes, one palette each.
Picture MakeAvatarPicture(int index, int size);
// The driving display's dial face ("tachometer_dial"): a dark disc with a tick every 500 rpm along
// the needle's sweep (0 rpm at the bottom, turning clockwise to 5300 at the right) and the last
// 800 rpm in red. The needle turns about the picture's centre.
Picture MakeDialPicture(int size);
// White icons (an Image's tint colours them): "icon_lock" a padlock, "icon_arrow_left" and
// "icon_arrow_right" triangles, "icon_wheel" a steering wheel with three spokes.
Picture MakePadlockPicture(int size);
Picture MakeArrowPicture(int size, bool right);
Picture MakeSteeringWheelPicture(int size);
// The room connection's indicator, white (tinted by the Image): three signal bars, all lit
// ("icon_signal"), one lit ("icon_signal_connecting"), or none and crossed out ("icon_signal_off").
enum class SignalState { kConnected, kConnecting, kDisconnected };
Picture MakeSignalPicture(int size, SignalState state);
// A grey card with a question mark's shape: what a missing picture shows.
Picture MakePlaceholderPicture(int size);

}  // namespace velkaro
