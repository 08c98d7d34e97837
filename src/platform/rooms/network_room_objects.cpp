// The objects every member has: this client's own (created through the server, their poses sent
// 15 times a second) and the copies of the other members' (built from the template the owner
// named, moved along the received poses a little behind them).
#include "base/format.h"
#include "platform/core/world.h"
#include "platform/rooms/network_identity.h"
#include "platform/rooms/network_room_service.h"

namespace velkaro {

using namespace velkaro::rooms;

namespace {

Pose PoseOf(const GameObject& object) {
  return {object.transform().position(), object.transform().rotation()};
}

// The sync component that carries the object's pose, when it is switched on.
const NetworkTransformSync* ActiveSync(const GameObject& object) {
  const auto* sync = object.GetComponent<NetworkTransformSync>();
  return sync && sync->enabled() ? sync : nullptr;
}

}  // namespace

void NetworkRoomService::RegisterRoomObject(GameObject& object, NetworkIdentity& identity,
                                            std::string_view templateName) {
  if (!InRoom()) {
    // Outside a room the object is this client's alone, numbered like the offline service does.
    int highest = 999;
    // Counting starts from 999, so the first object gets 1000; with 1000 and 1003 present the next
    // gets 1004. The object's own old id is left out of the search.
    std::vector<NetworkIdentity*> all;
    world_.FindObjectsOfType(all);
    for (const NetworkIdentity* other : all)
      if (other != &identity && other->viewId > highest) highest = other->viewId;
    identity.viewId = highest + 1;
    identity.ownerMemberNumber = LocalMemberNumber();
    return;
  }
  if (nextLocalView_ >= kViewIdsPerMember || owned_.size() >= kMaxObjectsPerMember || templateName.empty() ||
      templateName.size() > kMaxTemplateBytes) {
    world_.log().Write("Room object \"" + std::string(templateName) +
                       "\" stays local: a member has at most 16");
    identity.viewId = 0;
    identity.ownerMemberNumber = me_;
    return;
  }
  // The counter restarts at 1 on entering a room and does not go back when an object goes, so no
  // id is used twice during a stay. The bound checked above keeps the result below the next
  // member's range: member 2's first object is 2 * kViewIdsPerMember + 1.
  identity.viewId = me_ * kViewIdsPerMember + nextLocalView_++;
  identity.ownerMemberNumber = me_;
  owned_.push_back({identity.viewId, velkaro::Handle<GameObject>(&object)});
  Send(CreateObject{identity.viewId, std::string(templateName), PoseOf(object)});
}

void NetworkRoomService::OnObjectCreated(const ObjectInfo& info) {
  if (info.owner == me_) return;
  // Only recorded here; Poll runs BuildCopies when no scene load is pending. A repeated view
  // refreshes the info but leaves the built flag as it was, so no second copy appears.
  Remote& remote = remote_[info.view];
  remote.info = info;
}

void NetworkRoomService::OnObjectDestroyed(int view) {
  auto it = remote_.find(view);
  if (it == remote_.end()) return;
  if (GameObject* object = it->second.object.get()) world_.Destroy(*object);
  remote_.erase(it);
}

void NetworkRoomService::OnTransforms(const Transforms& t) {
  const double now = SteadySeconds();
  for (const MemberPoses& from : t.members)
    for (const ObjectPose& p : from.poses) {
      auto it = remote_.find(p.view);
      // A pose counts only when it comes from the view's owner. It is filed under its arrival time
      // on this client's clock, the one MoveCopies reads.
      if (it != remote_.end() && it->second.info.owner == from.sender)
        it->second.poses.Add({now, p.pose.position, p.pose.rotation});
    }
}

void NetworkRoomService::BuildCopies() {
  for (auto& [view, remote] : remote_) {
    if (remote.built) continue;
    // Set before the attempt, so a missing template is logged once and not retried every frame.
    remote.built = true;
    const ObjectInfo& info = remote.info;
    GameObject* object = world_.Instantiate(info.templateName, info.pose.position, info.pose.rotation);
    if (!object) {
      world_.log().Write("Room object " + FormatInt(view) + " of member " + FormatInt(info.owner) +
                         " not shown: no template \"" + info.templateName + "\"");
      continue;
    }
    NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
    if (!identity) {
      identity = &object->AddComponent<NetworkIdentity>();
      world_.CompleteCreation();
    }
    identity->viewId = view;
    identity->ownerMemberNumber = info.owner;
    remote.object = velkaro::Handle<GameObject>(object);
  }
}

void NetworkRoomService::MoveCopies() {
  // With a delay of 0.1 s, a frame at 20.0 s shows the poses of 19.9 s. They come about every
  // 0.067 s, so a newer one has usually arrived by then.
  const double showAt = SteadySeconds() - kInterpolationDelay;
  for (auto& [view, remote] : remote_) {
    GameObject* object = remote.object.get();
    if (!object) continue;
    const NetworkTransformSync* sync = ActiveSync(*object);
    if (!sync) continue;
    const auto pose = remote.poses.At(showAt);
    if (!pose) continue;
    if (sync->syncPosition) object->transform().SetPosition(pose->position);
    if (sync->syncRotation) object->transform().SetRotation(pose->rotation);
  }
}

void NetworkRoomService::SendPoses() {
  if (state_ != ClientState::kJoined) return;
  // An own object gone (its scene was left) is gone for everyone.
  std::erase_if(owned_, [&](const Owned& o) {
    // The handle is empty once the object is gone. These entries must go before the batch below,
    // which dereferences each remaining handle unchecked; erasing them also means the server is
    // told once.
    if (o.object) return false;
    Send(DestroyObject{o.view});
    return true;
  });
  const double now = SteadySeconds();
  if (now < nextPoseSend_) return;
  // Stepping from the due time keeps the average rate: due at 10.000 and run at 10.010, the next
  // is due at 10.067. After a stall until 11.0 it becomes 11.0, so missed sends are not made up in
  // a burst.
  nextPoseSend_ = std::max(nextPoseSend_ + kSendInterval, now);
  SendTransforms batch;
  // Milliseconds, cut to the low 32 bits, so the stamp wraps after about 49.7 days. The 64-bit
  // step is needed because converting an out-of-range double straight to 32 bits is undefined.
  batch.stamp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now * 1000));
  for (const Owned& o : owned_)
    if (ActiveSync(*o.object.get())) batch.poses.push_back({o.view, PoseOf(*o.object.get())});
  if (!batch.poses.empty()) Send(batch);
}

void NetworkRoomService::DestroyCopies() {
  for (auto& [view, remote] : remote_)
    if (GameObject* object = remote.object.get()) world_.Destroy(*object);
  remote_.clear();
}

}  // namespace velkaro
