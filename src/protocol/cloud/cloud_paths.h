// Document paths: a collection name, "/", and a document name. Both come from outside (a URL, a
// caller's path text), so they are checked here before anything uses them as a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velkaro::cloud {

inline constexpr std::size_t kMaxNameLength = 128;

// 1..128 characters of letters, digits, '_' and '-'. User ids, collection names and field names all
// fit, and nothing that could mean something else in a URL, a file name or a query does.
bool IsValidName(std::string_view name);

struct DocumentPath {
  std::string collection;
  std::string id;

  std::string text() const { return collection + "/" + id; }
  friend bool operator==(const DocumentPath&, const DocumentPath&) = default;
};

// "Players/abc" → {Players, abc}; nullopt when either part is not a valid name or there are not
// exactly two parts.
std::optional<DocumentPath> ParseDocumentPath(std::string_view text);

// The paths the game's records live at.
inline constexpr std::string_view kPlayers = "Players";
inline constexpr std::string_view kGuests = "Guests";
inline constexpr std::string_view kGuestProbeId = "Random";
inline constexpr std::string_view kFeedbacks = "Feedbacks";
inline constexpr std::string_view kUserNameField = "UserName";

}  // namespace velkaro::cloud
