// Scenes by build number and object templates by name: both are builder functions registered
// once at start-up by the content code.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace velkaro {

class World;
class GameObject;

struct SceneInfo {
  std::string name;
  std::function<void(World&)> build;  // creates the scene's objects
};

class SceneRegistry {
 public:
  void Add(int buildIndex, std::string name, std::function<void(World&)> build);
  const SceneInfo* Get(int buildIndex) const;
  const std::map<int, SceneInfo>& all() const { return scenes_; }

 private:
  std::map<int, SceneInfo> scenes_;
};

// A template builds one object tree (at the origin, identity rotation) and returns its root.
class TemplateStore {
 public:
  using Builder = std::function<GameObject&(World&)>;
  void Add(std::string name, Builder build);
  const Builder* Get(std::string_view name) const;
  bool Has(std::string_view name) const { return Get(name) != nullptr; }

 private:
  std::map<std::string, Builder, std::less<>> builders_;
};

}  // namespace velkaro
