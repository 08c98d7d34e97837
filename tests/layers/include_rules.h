// The layer rules as a checker: the layer table (parsed from docs/ARCHITECTURE.md), every include
// of the source tree checked against it, and what the build declared checked against it too.
//
// A table row is "| `folder` | may include | library headers |". Folders are written as under
// src/ ("platform/physics", "vehicle") or from the top for the programs ("server/rooms"). A file
// belongs to the longest row folder its path starts with. "May include" lists folders and is
// transitive (vehicle may include platform/physics, which may include platform/core, so vehicle
// may include platform/core); library headers are not: each row names the outside libraries its
// own files include, by the names of the library table "| `name` | `header` `prefix/` … |".
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velkaro::layers {

struct Layer {
  std::set<std::string> mayInclude;  // as written, other folders
  std::set<std::string> libraries;   // names from the library table
  std::set<std::string> reachable;   // mayInclude, transitively, and the folder itself
};

struct LayerTable {
  std::map<std::string, Layer> layers;                        // by folder
  std::map<std::string, std::vector<std::string>> libraries;  // name -> header names and prefixes
};

// Reads both tables from the markdown text; an error names the line.
std::variant<LayerTable, std::string> ParseLayerTable(std::string_view markdown);

// Every include of the .h/.cpp files under <root>/src, <root>/server and <root>/tools that the
// table forbids, one line each: "<file>:<line>: <include>: <why>", files relative to root.
std::vector<std::string> CheckIncludes(const LayerTable& table, const std::filesystem::path& root);

// The build's record of what each library declares (lines "folder<TAB>target<TAB>uses<TAB>
// externals", lists comma-separated) checked against the table: every folder has a row, every
// library it uses lies in a folder it may include, every outside library is in its row.
std::vector<std::string> CheckDeclaredLayers(const LayerTable& table, std::string_view declared);

}  // namespace velkaro::layers
