/*
 * Stores scene and template builders in maps and looks them up; a key that was never added yields
 * null rather than an error.
 */
#include "platform/core/scene.h"

namespace velkaro {

void SceneRegistry::Add(int buildIndex, std::string name, std::function<void(World&)> build) {
  // Adding an index twice replaces the earlier scene, name and builder together.
  scenes_[buildIndex] = SceneInfo{std::move(name), std::move(build)};
}

const SceneInfo* SceneRegistry::Get(int buildIndex) const {
  auto it = scenes_.find(buildIndex);
  return it == scenes_.end() ? nullptr : &it->second;
}

void TemplateStore::Add(std::string name, Builder build) { builders_[std::move(name)] = std::move(build); }

const TemplateStore::Builder* TemplateStore::Get(std::string_view name) const {
  auto it = builders_.find(name);
  return it == builders_.end() ? nullptr : &it->second;
}

}  // namespace velkaro
