/*
 * Picks the rule by collection and then looks at who asks; whatever matches no rule falls through
 * to a refusal.
 */
#include "access_rules.h"

#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {

bool MayAccess(const Actor& actor, DocumentAction action, std::string_view collection, std::string_view id) {
  // An empty uid counts as not signed in; otherwise it would equal an empty id and pass as the
  // owner.
  const bool player = actor.kind == ActorKind::kPlayer && !actor.uid.empty();
  const bool own = player && id == actor.uid;
  const bool admin = actor.kind == ActorKind::kAdmin;

  if (collection == kPlayers) {
    switch (action) {
      case DocumentAction::kRead:
      case DocumentAction::kSearch:
        return player;
      case DocumentAction::kWrite:
        return own;
    }
  }
  if (collection == kGuests) return action == DocumentAction::kWrite && id == kGuestProbeId;
  if (collection == kFeedbacks) return action != DocumentAction::kSearch && (own || admin);
  return false;
}

}  // namespace velkaro::cloud
