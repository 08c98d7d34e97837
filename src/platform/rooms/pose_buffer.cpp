/*
 * Keeps received poses in time order and blends the two around a requested time, which lets the
 * lookup walk forward from the oldest.
 */
#include "platform/rooms/pose_buffer.h"

namespace velkaro {

void PoseBuffer::Add(const TimedPose& pose) {
  if (!poses_.empty() && pose.time < poses_.back().time) return;
  poses_.push_back(pose);
  if (poses_.size() > kCapacity) poses_.pop_front();
}

std::optional<TimedPose> PoseBuffer::At(double time) const {
  if (poses_.empty()) return std::nullopt;
  if (time <= poses_.front().time) return poses_.front();
  if (time >= poses_.back().time) return poses_.back();
  // The returns above leave a time strictly between oldest and newest, so two poses exist and the
  // search ends in range.
  std::size_t i = 1;
  while (poses_[i].time < time) ++i;
  const TimedPose& a = poses_[i - 1];
  const TimedPose& b = poses_[i];
  const double span = b.time - a.time;
  const float t = span > 0 ? static_cast<float>((time - a.time) / span) : 1.0f;
  return TimedPose{time, Lerp(a.position, b.position, t), Slerp(a.rotation, b.rotation, t)};
}

}  // namespace velkaro
