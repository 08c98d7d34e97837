// The race maps the game has, in map-id order: data/maps/maps.json lists the map files (a map's id
// is its position there), and each file carries its id and name. Nothing in the code repeats the
// list, so adding a map is a data change plus its scene.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velkaro {

struct MapEntry {
  int id = 0;
  std::string name;  // as the menus show it: "Desert"
  std::string file;  // in data/maps: "desert.json"
};

struct MapListError {
  std::string message;  // "<file>: <field>: <problem>"
};

// Reads <dataFolder>/maps/maps.json and the id and name of every file it lists (the rest of a map
// file is read when its scene loads).
std::variant<std::vector<MapEntry>, MapListError> LoadMapList(const std::filesystem::path& dataFolder);

// The maps of DataFolder(), loaded once. Empty when loading failed; MapListLoadError() says why.
const std::vector<MapEntry>& MapList();
const std::optional<std::string>& MapListLoadError();
// The entry of map `mapId`, or null when there is no such map.
const MapEntry* FindMap(int mapId);

}  // namespace velkaro
