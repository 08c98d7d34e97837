// The poses received for another member's object, by arrival time, and the pose to show a little
// behind the newest one: between two received poses, so a copy moves smoothly at 15 updates a
// second instead of jumping at each one.
#pragma once

#include <deque>
#include <optional>

#include "base/math.h"

namespace velkaro {

struct TimedPose {
  double time = 0;  // seconds, the receiver's clock
  Vec3 position{0};
  Quat rotation = IdentityQuat();
};

class PoseBuffer {
 public:
  static constexpr std::size_t kCapacity = 32;

  // A pose older than the newest one is dropped (the channel is sequenced, so it does not happen
  // on the wire; this keeps the buffer ordered whatever the caller does).
  void Add(const TimedPose& pose);
  // The pose at `time`: interpolated between the poses around it, the oldest before them and the
  // newest after them (no guessing ahead); nullopt when nothing was received.
  std::optional<TimedPose> At(double time) const;
  bool empty() const { return poses_.empty(); }

 private:
  std::deque<TimedPose> poses_;
};

}  // namespace velkaro
