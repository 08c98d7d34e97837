/*
 * Turns two markdown tables into a LayerTable, then holds source includes and the build's library
 * records against it. ParseLayerTable takes the library rows first, so that folder rows can be
 * checked against them, then fills every reachable set with a depth-first walk that also refuses
 * cycles. CheckIncludes and CheckDeclaredLayers both find a path's row through TableKey and
 * LayerOf and test membership in reachable or libraries. They depend on reachable being filled, so
 * their table has to come from ParseLayerTable. A table error stops the parse at once, while the
 * two checks collect their problems and carry on.
 */
#include "layers/include_rules.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

namespace velkaro::layers {

namespace fs = std::filesystem;

namespace {

// --- the tables --------------------------------------------------------------------------------

constexpr std::string_view kLayerMarker = "<!-- layer table -->";
constexpr std::string_view kLibraryMarker = "<!-- library table -->";

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t");
  return std::string(s.substr(first, last - first + 1));
}

std::string StripTicks(std::string s) {
  // Ticks go first, so padding inside them is trimmed too: "` base `" becomes "base".
  std::erase(s, '`');
  return Trim(s);
}

// Needs a row that starts with '|', which TableAfter ensures. A cell is stored when its closing
// bar is met, so text after the last bar is dropped, while empty cells are kept.
std::vector<std::string> Cells(std::string_view row) {
  std::vector<std::string> cells;
  std::string cell;
  for (char c : row.substr(1)) {  // past the leading '|'
    if (c == '|') {
      cells.push_back(Trim(cell));
      cell.clear();
    } else {
      cell += c;
    }
  }
  return cells;
}

// "a, b, c" (or "—" for none) as a set, ticks removed.
std::set<std::string> List(const std::string& cell) {
  std::set<std::string> out;
  std::stringstream in(cell);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = StripTicks(item);
    // Drops blank items, such as the middle of "a, , b", and the dash for none, which would
    // otherwise be looked up as a name.
    if (!item.empty() && item != "—" && item != "-") out.insert(item);
  }
  return out;
}

// The `quoted` words of a cell.
std::vector<std::string> Ticked(const std::string& cell) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = cell.find('`', at)) != std::string::npos) {
    const std::size_t end = cell.find('`', at + 1);
    if (end == std::string::npos) break;
    out.push_back(cell.substr(at + 1, end - at - 1));
    // Resumes after the closing tick; otherwise that tick would open the next word and the gap
    // between words would be returned.
    at = end + 1;
  }
  return out;
}

// The data rows of the table after `marker`: (line number, cells).
std::vector<std::pair<int, std::vector<std::string>>> TableAfter(std::string_view text,
                                                                 std::string_view marker) {
  std::vector<std::pair<int, std::vector<std::string>>> rows;
  const std::size_t start = text.find(marker);
  if (start == std::string_view::npos) return rows;
  int lineNumber =
      1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n'));
  std::stringstream in{std::string(text.substr(start))};
  std::string line;
  std::getline(in, line);  // the marker
  bool inTable = false, header = true;
  while (std::getline(in, line)) {
    ++lineNumber;
    const std::string row = Trim(line);
    // Blank lines may separate the marker from its table. Once rows have begun a blank line ends
    // the table, and other text ends it even before the first row.
    if (row.empty() && !inTable) continue;
    if (row.empty() || row[0] != '|') break;
    inTable = true;
    if (header) {  // the header row, then the |---| row
      // A table without a "---" row yields no data rows, which ParseLayerTable reports as a
      // missing table.
      if (row.find("---") != std::string::npos) header = false;
      continue;
    }
    rows.emplace_back(lineNumber, Cells(row));
  }
  return rows;
}

// --- paths -------------------------------------------------------------------------------------

// A path as the table writes folders: under src/ without the prefix, the programs from the top.
std::string TableKey(const std::string& relative) {
  return relative.rfind("src/", 0) == 0 ? relative.substr(4) : relative;
}

// The folder of the longest row that `key` lies in, or empty.
std::string LayerOf(const LayerTable& table, const std::string& key) {
  // The slash added before comparing keeps `vehicle` from claiming "vehicles/x". With rows
  // `platform` and `platform/physics`, the key "platform/physics/shapes" matches both and takes
  // the second, the longer.
  std::string best;
  for (const auto& [folder, layer] : table.layers)
    if ((key == folder || key.rfind(folder + "/", 0) == 0) && folder.size() > best.size()) best = folder;
  return best;
}

bool IsSourceFile(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc";
}

// The C library's own headers; C++ standard headers have neither an extension nor a folder.
bool IsStandardHeader(const std::string& header) {
  static const std::set<std::string> c = {
      "assert.h", "ctype.h",  "errno.h",  "fenv.h",   "float.h",  "inttypes.h", "limits.h",
      "locale.h", "math.h",   "setjmp.h", "signal.h", "stdarg.h", "stddef.h",   "stdint.h",
      "stdio.h",  "stdlib.h", "string.h", "time.h",   "uchar.h",  "wchar.h",    "wctype.h"};
  // "vector" passes for having neither dot nor slash, "stdio.h" for being in the set. System
  // headers such as "unistd.h" do neither, so they need a row in the library table.
  return header.find_first_of("./") == std::string::npos || c.count(header) > 0;
}

// The library whose header this is, or empty.
std::string LibraryOf(const LayerTable& table, const std::string& header) {
  // Libraries are tried in name order and the first match wins, whatever the length of its
  // pattern.
  for (const auto& [name, patterns] : table.libraries)
    for (const std::string& p : patterns) {
      // A pattern ending in '/' or '*' is a prefix: `nlohmann/` keeps its slash and takes
      // "nlohmann/json.hpp", while `bt*` loses its star and takes names that begin with "bt".
      const bool prefix = !p.empty() && (p.back() == '/' || p.back() == '*');
      const std::string stem = p.back() == '*' ? p.substr(0, p.size() - 1) : p;
      if (prefix ? header.rfind(stem, 0) == 0 : header == p) return name;
    }
  return {};
}

// `#include <name>` or `#include "name"`, spaces allowed around the '#': the bracket and the name.
bool ParseInclude(const std::string& line, char& bracket, std::string& name) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos || line[at] != '#') return false;
  at = line.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
  // The 7 is the length of "include". A quote or '<' must come next, so `#include_next` and an
  // include through a macro are not matched.
  at = line.find_first_not_of(" \t", at + 7);
  if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
  bracket = line[at];
  const std::size_t end = line.find(bracket == '<' ? '>' : '"', at + 1);
  if (end == std::string::npos) return false;
  name = line.substr(at + 1, end - at - 1);
  return true;
}

}  // namespace

// --- parsing -----------------------------------------------------------------------------------

std::variant<LayerTable, std::string> ParseLayerTable(std::string_view markdown) {
  LayerTable table;
  const auto libraryRows = TableAfter(markdown, kLibraryMarker);
  const auto layerRows = TableAfter(markdown, kLayerMarker);
  if (libraryRows.empty()) return "no library table after " + std::string(kLibraryMarker);
  if (layerRows.empty()) return "no layer table after " + std::string(kLayerMarker);
  for (const auto& [line, cells] : libraryRows) {
    if (cells.size() < 2)
      return "line " + std::to_string(line) + ": a library row has a name and its headers";
    table.libraries[StripTicks(cells[0])] = Ticked(cells[1]);
  }
  for (const auto& [line, cells] : layerRows) {
    if (cells.size() < 3)
      return "line " + std::to_string(line) +
             ": a layer row has a folder, what it may include and its libraries";
    const std::string folder = StripTicks(cells[0]);
    Layer& layer = table.layers[folder];
    layer.mayInclude = List(cells[1]);
    layer.libraries = List(cells[2]);
    for (const std::string& library : layer.libraries)
      if (!table.libraries.count(library))
        return "line " + std::to_string(line) + ": " + folder + ": no library \"" + library +
               "\" in the library table";
  }
  // Runs after the row loop because a row may name a folder from further down, and before the
  // walk, where table.layers[other] would create an empty row for an unknown name.
  for (const auto& [folder, layer] : table.layers)
    for (const std::string& other : layer.mayInclude)
      if (!table.layers.count(other)) return folder + ": may include \"" + other + "\", which has no row";

  // The closure, refusing cycles: layers are one-way.
  std::map<std::string, int> state;  // 1 while being visited, 2 when done
  std::string cycle;
  std::function<bool(const std::string&)> visit = [&](const std::string& folder) {
    if (state[folder] == 2) return true;
    if (state[folder] == 1) {
      cycle = folder;
      return false;
    }
    // Marked before going down, so meeting this folder again on the same path means a cycle. A
    // finished folder may be met again freely, as when two layers share a lower one.
    state[folder] = 1;
    Layer& layer = table.layers[folder];
    // Starting with the folder itself is what lets files include headers of their own layer.
    layer.reachable = {folder};
    for (const std::string& other : layer.mayInclude) {
      if (!visit(other)) return false;
      // The visit has completed this set, so one merge brings in the lower levels too: vehicle
      // gets platform/core through platform/physics.
      const Layer& below = table.layers[other];
      layer.reachable.insert(below.reachable.begin(), below.reachable.end());
    }
    state[folder] = 2;
    return true;
  };
  for (const auto& entry : table.layers)
    if (!visit(entry.first)) return "the layer table has a cycle through " + cycle;
  return table;
}

// --- checking the tree -------------------------------------------------------------------------

std::vector<std::string> CheckIncludes(const LayerTable& table, const fs::path& root) {
  std::vector<std::string> problems;
  std::set<std::string> unlisted;
  std::vector<fs::path> files;
  for (const char* top : {"src", "server", "tools"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top))
      if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting keeps the report stable and decides which file
  // is named for an unlisted folder.
  std::sort(files.begin(), files.end());

  for (const fs::path& file : files) {
    const std::string relative = fs::relative(file, root).generic_string();
    const std::string folderKey = TableKey(fs::path(relative).parent_path().generic_string());
    const std::string own = LayerOf(table, folderKey);
    if (own.empty()) {
      if (unlisted.insert(folderKey).second)
        problems.push_back(relative + ": the folder " + folderKey + " has no row in the layer table");
      continue;
    }
    const Layer& layer = table.layers.at(own);
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      char bracket = 0;
      std::string name;
      if (!ParseInclude(line, bracket, name)) continue;
      const bool quoted = bracket == '"';
      const std::string where = relative + ":" + std::to_string(number) + ": " +
                                (quoted ? "\"" + name + "\"" : "<" + name + ">") + ": ";
      if (quoted) {
        fs::path target;
        // Beside the file, then from src/ or the top, then from its own layer's folder (a
        // program's main/ includes the program's headers by their bare names).
        const fs::path ownFolder =
            (own.rfind("server/", 0) == 0 || own.rfind("tools/", 0) == 0) ? root / own : root / "src" / own;
        // The first candidate that exists wins, so when a name is found in several places this
        // order decides which layer the include is charged to.
        for (const fs::path& candidate :
             {file.parent_path() / name, root / "src" / name, root / name, ownFolder / name})
          if (fs::is_regular_file(candidate)) {
            target = candidate;
            break;
          }
        if (!target.empty()) {
          const std::string targetRelative = fs::relative(target, root).lexically_normal().generic_string();
          const std::string targetLayer =
              LayerOf(table, TableKey(fs::path(targetRelative).parent_path().generic_string()));
          if (targetLayer.empty()) continue;  // reported with its own folder
          // Reach is tested first, so an include that breaks both rules gives one problem. The
          // "_impl.h" rule applies only to layers that may be included, and a layer may use its
          // own private headers.
          if (!layer.reachable.count(targetLayer))
            problems.push_back(where + own + " may not include " + targetLayer);
          else if (targetLayer != own && target.filename().string().ends_with("_impl.h"))
            problems.push_back(where + "a private header of " + targetLayer);
          continue;
        }
        // Not one of ours: a library header written with quotes.
      }
      // Only the <> form gets the standard-header pass; a quoted name that matched no file must
      // belong to a listed library.
      if (!quoted && IsStandardHeader(name)) continue;
      // Libraries are judged by the row's own list, not through reachable: being allowed to
      // include platform/physics does not give vehicle the bullet headers.
      const std::string library = LibraryOf(table, name);
      if (library.empty())
        problems.push_back(where + "not in the library table (add it, with the layers that may use it)");
      else if (!layer.libraries.count(library))
        problems.push_back(where + own + " may not include " + library + " headers");
    }
  }
  return problems;
}

std::vector<std::string> CheckDeclaredLayers(const LayerTable& table, std::string_view declared) {
  struct Declared {
    std::string folder, target;
    std::vector<std::string> uses, externals;
  };
  const auto split = [](const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, sep))
      if (!item.empty()) out.push_back(item);
    return out;
  };
  std::vector<Declared> libraries;
  std::map<std::string, std::string> folderOfTarget;
  std::stringstream in{std::string(declared)};
  std::string line;
  // All records are read before the first check, so a library may use a target declared on a later
  // line.
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) fields.push_back(cell);
    // getline yields nothing after a trailing tab, so
    // "src/vehicle\tvelkaro_vehicle\tvelkaro_core\t" splits into three fields. Padding to four
    // makes the reads below valid and leaves the externals empty.
    fields.resize(4);
    Declared d{TableKey(fields[0]), fields[1], split(fields[2], ','), split(fields[3], ',')};
    folderOfTarget[d.target] = d.folder;
    libraries.push_back(std::move(d));
  }

  std::vector<std::string> problems;
  for (const Declared& d : libraries) {
    // A library belongs to the longest row its folder lies in, as its files do.
    const auto row = table.layers.find(LayerOf(table, d.folder));
    // Without a row there is nothing to compare with, so the library's uses and externals are
    // skipped.
    if (row == table.layers.end()) {
      problems.push_back(d.target + " (" + d.folder + "): the folder has no row in the layer table");
      continue;
    }
    for (const std::string& used : d.uses) {
      const auto folder = folderOfTarget.find(used);
      if (folder == folderOfTarget.end()) {
        problems.push_back(d.target + " uses " + used + ", which is not a library of ours");
      } else if (const std::string usedLayer = LayerOf(table, folder->second);
                 !row->second.reachable.count(usedLayer)) {
        problems.push_back(d.target + " uses " + used + ", but " + row->first + " may not include " +
                           usedLayer);
      }
    }
    for (const std::string& external : d.externals)
      if (!row->second.libraries.count(external))
        problems.push_back(d.target + " links " + external + ", which its row does not list");
  }
  return problems;
}

}  // namespace velkaro::layers
