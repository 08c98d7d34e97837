/*
 * Reads the map index and then each map file it names, checking that a file's own id equals its
 * place in the index. The first problem ends the load with a message naming the file, so a caller
 * gets the whole list or none of it. The process-wide accessors share one result, loaded on first
 * use from the data folder, and lookup by id is plain indexing into it.
 */
#include "content/map_list.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "content/data_folder.h"

namespace velkaro {

namespace {

using nlohmann::json;

std::optional<json> ReadJson(const std::filesystem::path& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path.filename().string() + ": cannot read the file";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const json::exception& e) {
    error = path.filename().string() + ": not valid JSON: " + e.what();
    return std::nullopt;
  }
}

// The ".." test matches anywhere in the name, so "desert..json" is refused as well as
// "../desert.json".
bool PlainFileName(const json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return !s.empty() && s.find('/') == std::string::npos && s.find("..") == std::string::npos;
}

}  // namespace

std::variant<std::vector<MapEntry>, MapListError> LoadMapList(const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = dataFolder / "maps";
  std::string error;
  const std::optional<json> index = ReadJson(folder / "maps.json", error);
  if (!index) return MapListError{error};
  // The order matters: the const operator[] of the JSON library needs a key that exists, so
  // contains() must come first.
  if (!index->is_object() || !index->contains("maps") || !(*index)["maps"].is_array() ||
      (*index)["maps"].empty())
    return MapListError{"maps.json: maps: expected a list of map files in map-id order"};
  std::vector<MapEntry> maps;
  const json& files = (*index)["maps"];
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!PlainFileName(files[i]))
      return MapListError{"maps.json: maps[" + std::to_string(i) + "]: expected a file name in this folder"};
    MapEntry entry;
    entry.id = static_cast<int>(i);
    entry.file = files[i].get<std::string>();
    const std::optional<json> map = ReadJson(folder / entry.file, error);
    if (!map) return MapListError{error};
    const json* id = map->is_object() && map->contains("id") ? &(*map)["id"] : nullptr;
    // Comparing as long long keeps a large id from being narrowed to int and matching by accident.
    // A file listed twice fails here, since its one id cannot equal both positions.
    if (!id || !id->is_number_integer() || id->get<long long>() != entry.id)
      return MapListError{entry.file + ": id: expected " + std::to_string(entry.id) +
                          ", its position in maps.json"};
    // Calling contains() and indexing by key rely on the id check above, which has already turned
    // away anything but an object.
    const json* name = map->contains("name") ? &(*map)["name"] : nullptr;
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty())
      return MapListError{entry.file + ": name: expected the map's name"};
    entry.name = name->get<std::string>();
    maps.push_back(std::move(entry));
  }
  return maps;
}

namespace {

struct LoadedMapList {
  std::vector<MapEntry> maps;
  std::optional<std::string> error;
};

// The first call loads, and concurrent first callers wait for it. A failure is kept too: there is
// no retry within the process.
const LoadedMapList& Loaded() {
  // Immutable once loaded, so every World of the process may share it.
  static const LoadedMapList loaded = [] {
    LoadedMapList l;
    auto result = LoadMapList(DataFolder());
    if (auto* e = std::get_if<MapListError>(&result))
      l.error = e->message;
    else
      l.maps = std::move(std::get<std::vector<MapEntry>>(result));
    return l;
  }();
  return loaded;
}

}  // namespace

const std::vector<MapEntry>& MapList() { return Loaded().maps; }
const std::optional<std::string>& MapListLoadError() { return Loaded().error; }

// Indexing by id works because LoadMapList accepts only ids equal to their positions. After a
// failed load the list is empty, so every id gives null.
const MapEntry* FindMap(int mapId) {
  const std::vector<MapEntry>& maps = MapList();
  if (mapId < 0 || static_cast<std::size_t>(mapId) >= maps.size()) return nullptr;
  return &maps[static_cast<std::size_t>(mapId)];
}

}  // namespace velkaro
