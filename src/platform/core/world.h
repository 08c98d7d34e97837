// The running game: owns every object, the services the game logic reads (time, input, random,
// log, the profile store) and the frame loop. Each World is a fresh game: tests make one each,
// and class-wide Instance references live here, so nothing leaks from one game into the next.
//
// Sections: options | objects | scenes | frame loop | systems and instances
#pragma once

#include <cassert>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/random.h"
#include "base/time.h"
#include "platform/core/main_thread_queue.h"
#include "platform/core/object.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/prefs/prefs_store.h"

namespace velkaro {

// Hears what a headless trace records. Every call is on the main thread.
class WorldListener {
 public:
  virtual ~WorldListener() = default;
  virtual void OnSceneLoaded(int buildIndex, std::string_view name) = 0;
  virtual void OnTextChanged(const GameObject& object, std::string_view text) = 0;
  virtual void OnActiveChanged(const GameObject& object, bool active) = 0;
};

// A platform service that hooks into the frame loop (physics, UI routing, audio, drawing). The front
// end registers each with World::AddSystem before the first scene loads; they run in the order they
// were registered, so the order never depends on which part of the game touched one first.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void BeforeUpdate() {}             // once per frame, after input, before fixed steps
  virtual void PhysicsStep(float /*dt*/) {}  // once per fixed step, after every FixedUpdate
  virtual void AfterFrame() {}               // once per frame, after LateUpdate and destroys
  virtual void OnObjectDestroyed(GameObject&) {}
};

struct WorldOptions {
  std::uint64_t seed = 1;
  bool headless = true;
  bool echoLog = false;
  // Profile folder; empty keeps the store in memory only.
  std::filesystem::path profileFolder;
};

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  Log& log() { return log_; }
  Random& random() { return random_; }
  Input& input() { return input_; }
  PrefsStore& prefs() { return prefs_; }
  const Time& time() const { return time_; }
  Time& time() { return time_; }
  SceneRegistry& scenes() { return scenes_; }
  TemplateStore& templates() { return templates_; }
  // Where service threads post their completions; drained once per frame after input.
  const MainThreadQueuePtr& mainThread() const { return mainThread_; }
  bool headless() const { return options_.headless; }
  void SetListener(WorldListener* listener) { listener_ = listener; }
  WorldListener* listener() const { return listener_; }

  // --- objects ---
  GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
  // From a named template, at a world pose; null (and a log line) when no template has the name.
  GameObject* Instantiate(std::string_view templateName, Vec3 position, Quat rotation);
  // A copy of an object tree under `parent` (null: a root), components copied with Clone.
  GameObject& Instantiate(const GameObject& original, GameObject* parent);
  // Takes effect at the end of the frame; handles read empty from then on.
  void Destroy(GameObject& object);
  void Destroy(Component& component);
  void DontDestroyOnLoad(GameObject& object);
  // Runs the Awake (and OnEnable) calls that are due; see GameObject::AddComponent.
  void CompleteCreation();

  // A root object by name, then a path below it: "Canvas/txtBigNumber". Active or not.
  GameObject* Find(std::string_view path) const;
  template <class T>
  T* FindObjectOfType() const;
  // Components of active objects, in creation order.
  template <class T>
  void FindObjectsOfType(std::vector<T*>& out) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  // --- scenes ---
  // Replaces every object not kept on load, at the end of the current frame (or at once when
  // called outside a frame).
  void LoadScene(int buildIndex);
  int activeScene() const { return activeScene_; }
  std::string activeSceneName() const;

  // --- frame loop ---
  // One frame of `frameSeconds` unscaled wall time (clamped to the catch-up cap).
  void Frame(double frameSeconds);
  bool inFrame() const { return inFrame_; }

  // --- systems and class-wide instances ---
  // Registers T, built from (World&, args...); it runs after every system registered before it.
  // Each type once.
  template <class T, class... Args>
  T& AddSystem(Args&&... args);
  // The registered T. Using a system that the front end did not register is a programming error
  // and stops the program with a message naming it.
  template <class T>
  T& System();
  template <class T>
  T* FindSystem() const;
  // The class-wide Instance reference of T in this game.
  template <class T>
  Handle<T>& Instance();

  // Called by Component/GameObject.
  void NotifyActiveChanged(GameObject& object);
  // A re-parented object may have become active or inactive in the hierarchy.
  void NotifyHierarchyChanged(GameObject& object);
  void NotifyTextChanged(const GameObject& object, std::string_view text);
  void NotifyEnabledChanged(Component& component);
  void AddTask(Component& owner, Task task);

 private:
  friend class GameObject;
  void Register(Component& c);
  void RefreshLive(Component& c);
  void RefreshLiveTree(GameObject& object);
  void RunStarts();
  // After each fixed step the tasks whose wait for game time is over; once a frame, after
  // Update, every task whose wait is over.
  enum class TaskPhase { fixedStep, frame };
  void ResumeTasks(TaskPhase phase);
  void DestroyPending();
  void DestroyNow(GameObject& object);
  void DestroyComponentNow(Component& c);
  void PerformSceneLoad(int buildIndex);
  GameObject& CloneTree(const GameObject& original, GameObject* parent);
  // Calls f on every live, started component of `list` (creation order); a component whose
  // do-nothing default of `call` ran is taken off the list.
  template <class F>
  void ForEachLive(std::vector<Component*>& list, std::uint8_t call, F&& f);
  [[noreturn]] static void MissingSystem(const char* typeName);

  WorldOptions options_;
  Log log_;
  Random random_;
  Input input_;
  PrefsStore prefs_;
  Time time_;
  SceneRegistry scenes_;
  TemplateStore templates_;
  MainThreadQueuePtr mainThread_ = std::make_shared<MainThreadQueue>();
  WorldListener* listener_ = nullptr;

  std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
  std::vector<Component*> components_;                // creation order; null once destroyed
  // The components whose FixedUpdate, Update and LateUpdate do something, as far as is known: a
  // scene holds thousands of components and most override none of them.
  std::vector<Component*> fixedUpdates_, updates_, lateUpdates_;
  bool listGaps_ = false;  // a list above holds a null since it was last compacted
  std::vector<Component*> pendingAwake_;
  // Something in pendingAwake_ may wake: a component was added or an object's activity changed
  // since the last pass. A scene keeps hundreds of components of inactive panels waiting there,
  // and the pass runs several times a frame.
  bool awakeDue_ = false;
  std::vector<Component*> pendingStart_;
  std::vector<GameObject*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  struct OwnedTask {
    Handle<Component> owner;
    Task task;
  };
  std::vector<OwnedTask> tasks_;
  std::vector<std::unique_ptr<WorldSystem>> systems_;
  std::vector<std::type_index> systemTypes_;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> instances_;

  std::uint64_t nextObjectId_ = 1;
  std::uint64_t nextComponentOrder_ = 1;
  int activeScene_ = -1;
  std::optional<int> sceneToLoad_;
  bool inFrame_ = false;
  int building_ = 0;  // inside a scene or template builder: creation is not complete yet
};

// ---------------------------------------------------------------------------------------------
template <class T>
T* World::FindObjectOfType() const {
  for (Component* c : components_)
    if (c && !c->destroying_ && c->gameObject().activeInHierarchy())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

template <class T>
void World::FindObjectsOfType(std::vector<T*>& out) const {
  for (Component* c : components_)
    if (c && !c->destroying_ && c->gameObject().activeInHierarchy())
      if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
}

template <class T, class... Args>
T& World::AddSystem(Args&&... args) {
  assert(!FindSystem<T>() && "a system is registered once");
  auto s = std::make_unique<T>(*this, std::forward<Args>(args)...);
  T& ref = *s;
  systems_.push_back(std::move(s));
  systemTypes_.emplace_back(typeid(T));
  return ref;
}

template <class T>
T& World::System() {
  if (T* s = FindSystem<T>()) return *s;
  MissingSystem(typeid(T).name());
}

template <class T>
T* World::FindSystem() const {
  for (size_t i = 0; i < systems_.size(); ++i)
    if (systemTypes_[i] == typeid(T)) return static_cast<T*>(systems_[i].get());
  return nullptr;
}

template <class T>
Handle<T>& World::Instance() {
  for (auto& [type, slot] : instances_)
    if (type == typeid(T)) return *static_cast<Handle<T>*>(slot.get());
  auto slot = std::make_shared<Handle<T>>();
  Handle<T>& ref = *slot;
  instances_.emplace_back(typeid(T), std::move(slot));
  return ref;
}

}  // namespace velkaro
