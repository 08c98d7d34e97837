/*
 * Checks names against a fixed ASCII set and splits path text into two checked names.
 */
#include "protocol/cloud/cloud_paths.h"

namespace velkaro::cloud {

bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::optional<DocumentPath> ParseDocumentPath(std::string_view text) {
  // Only the first slash splits the text. For a/b/c the id would be b/c, which IsValidName refuses
  // because of its slash; an empty part fails there too.
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view collection = text.substr(0, slash);
  const std::string_view id = text.substr(slash + 1);
  if (!IsValidName(collection) || !IsValidName(id)) return std::nullopt;
  return DocumentPath{std::string(collection), std::string(id)};
}

}  // namespace velkaro::cloud
