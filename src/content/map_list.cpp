/*
 * Turns the map index into a checked table: the index is read first, then each listed file in
 * order, and the first error ends the load, so a caller gets either the complete list or one
 * message. Whichever of MapList, MapListLoadError and FindMap is called first triggers the load.
 * All three then share that one stored result, which is never reloaded, even after a failure.
 */
#include "content/map_list.h"

#include "base/files.h"
#include "base/json_reader.h"
#include "content/data_folder.h"
#include "content/map_data.h"

namespace velkaro {

namespace {

constexpr std::size_t kMaxIndexBytes = 64u << 10;

// The map list names files in its own folder, nothing beyond it.
std::string PlainFileName(const JsonField& f) {
  std::string s = f.NonEmptyString();
  if (s.find('/') != std::string::npos || s.find("..") != std::string::npos)
    f.Fail("expected a file name in this folder, got " + QuoteForMessage(s));
  return s;
}

// Folds both failure kinds, an unreadable file and bad JSON, into MapListError, so callers test
// for one error type.
template <class T, class Read>
std::variant<T, MapListError> ReadFile(const std::filesystem::path& path, std::size_t maxBytes, Read&& read) {
  const std::string name = path.filename().string();
  auto text = ReadFileBounded(path, maxBytes);
  if (auto* e = std::get_if<FileReadError>(&text)) return MapListError{e->message};
  JsonLimits limits;
  limits.maxBytes = maxBytes;
  auto result = ReadJson<T>(std::get<std::string>(text), name, limits, std::forward<Read>(read));
  if (auto* e = std::get_if<DataError>(&result)) return MapListError{std::move(e->message)};
  return std::get<T>(std::move(result));
}

}  // namespace

std::variant<std::vector<MapEntry>, MapListError> LoadMapList(const std::filesystem::path& dataFolder) {
  const std::filesystem::path folder = dataFolder / "maps";
  auto files =
      ReadFile<std::vector<std::string>>(folder / "maps.json", kMaxIndexBytes, [](const JsonField& root) {
        root.ExpectObject({"maps"});
        const JsonField list = root.At("maps");
        std::vector<std::string> names;
        // Ids start at 0, so kMaxMapId + 1 entries put the last map at exactly kMaxMapId.
        for (std::size_t i = 0; i < list.ArraySize(1, kMaxMapId + 1); ++i)
          names.push_back(PlainFileName(list.Index(i)));
        return names;
      });
  if (auto* e = std::get_if<MapListError>(&files)) return *e;
  std::vector<MapEntry> maps;
  for (const std::string& file : std::get<std::vector<std::string>>(files)) {
    // The count so far is the next id: the third file must say 2. This holds because a bad file
    // ends the load instead of being skipped.
    const int id = static_cast<int>(maps.size());
    // Only the id and the name: the rest is checked when the map is loaded.
    auto name = ReadFile<std::string>(folder / file, kMaxMapFileBytes, [&](const JsonField& map) {
      const JsonField idField = map.At("id");
      // The type test comes first, so a string or 2.0 is reported before get is reached.
      if (!idField.value().is_number_integer() || idField.value().get<long long>() != id)
        idField.Fail("expected " + std::to_string(id) + ", its position in maps.json");
      return map.At("name").NonEmptyString();
    });
    if (auto* e = std::get_if<MapListError>(&name)) return *e;
    maps.push_back({id, std::get<std::string>(std::move(name)), file});
  }
  return maps;
}

namespace {

struct LoadedMapList {
  std::vector<MapEntry> maps;
  std::optional<std::string> error;
};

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

// Indexing by id relies on LoadMapList having matched each id to its position. With three maps, 2
// finds the last and 3 gives null; after a failed load every id gives null.
const MapEntry* FindMap(int mapId) {
  const std::vector<MapEntry>& maps = MapList();
  if (mapId < 0 || static_cast<std::size_t>(mapId) >= maps.size()) return nullptr;
  return &maps[static_cast<std::size_t>(mapId)];
}

}  // namespace velkaro
