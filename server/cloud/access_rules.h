// Who may do what to which document. The store holds no rules; every document request passes
// through MayAccess, which allows exactly what the game's flows and the developers' side need and
// denies everything else.
#pragma once

#include <string>
#include <string_view>

namespace velkaro::cloud {

enum class ActorKind { kAnonymous, kPlayer, kAdmin };

struct Actor {
  ActorKind kind = ActorKind::kAnonymous;
  std::string uid;  // the signed-in player's user id; empty otherwise
};

enum class DocumentAction { kRead, kWrite, kSearch };

// For kSearch, `id` is empty: a search reads a whole collection.
//
//   Players/{id}      read and search: any signed-in player; write: the player whose uid is id
//   Guests/Random     write: anyone, signed in or not (the reachability probe); read: nobody
//   Feedbacks/{id}    read and write: the player whose uid is id, and the developers' side
//   anything else     nobody
bool MayAccess(const Actor& actor, DocumentAction action, std::string_view collection, std::string_view id);

}  // namespace velkaro::cloud
