/*
 * Drives the life of objects and components and the order of work in a frame. A new component
 * joins the call lists, waits in pendingAwake_ until its tree is built and its object active, then
 * in pendingStart_ until it is live. Frame advances time and input, drains posted completions,
 * runs the fixed steps that are due, then Update, tasks, LateUpdate, destruction and a requested
 * scene load. Game code called from the lists may add or destroy entries, so they are walked by
 * index, nulled first and compacted later.
 */
#include "platform/core/world.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace velkaro {

World::World(WorldOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      prefs_(options_.profileFolder.empty() ? PrefsStore(log_)
                                            : PrefsStore::Open(options_.profileFolder, log_)) {
  log_.SetEcho(options_.echoLog);
}

World::~World() {
  // Tasks first: their frames may refer to components.
  tasks_.clear();
  for (auto& o : objects_) o->destroying_ = true;
  // This path calls EndLife directly and skips the OnDisable and OnDestroy calls
  // DestroyComponentNow makes; game logic must not count on them when the World closes.
  for (Component* c : components_)
    if (c) c->EndLife();
  objects_.clear();
  systems_.clear();
}

// --- objects ---------------------------------------------------------------------------------

GameObject& World::CreateObject(std::string name, GameObject* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name), nextObjectId_++));
  GameObject& o = *objects_.back();
  if (parent) {
    o.transform_.parent_ = parent;
    parent->transform_.children_.push_back(&o);
  }
  return o;
}

GameObject* World::Instantiate(std::string_view templateName, Vec3 position, Quat rotation) {
  const TemplateStore::Builder* build = templates_.Get(templateName);
  if (!build) {
    log_.Write("No template named \"" + std::string(templateName) + "\"");
    return nullptr;
  }
  // building_ is a depth, not a flag: a builder that instantiates another template takes it from 1
  // to 2 and back to 1, so the inner CompleteCreation returns at once and Awake waits for the
  // outermost call. By then the root has its final pose.
  ++building_;
  GameObject& root = (*build)(*this);
  --building_;
  root.transform().SetPositionAndRotation(position, rotation);
  CompleteCreation();
  return &root;
}

GameObject& World::Instantiate(const GameObject& original, GameObject* parent) {
  ++building_;
  GameObject& copy = CloneTree(original, parent);
  --building_;
  CompleteCreation();
  return copy;
}

GameObject& World::CloneTree(const GameObject& original, GameObject* parent) {
  GameObject& o = CreateObject(original.name, parent);
  o.tag = original.tag;
  o.layer = original.layer;
  o.active_ = original.active_;
  o.transform_.localPosition = original.transform_.localPosition;
  o.transform_.localRotation = original.transform_.localRotation;
  o.transform_.localScale = original.transform_.localScale;
  for (const auto& c : original.components_) {
    if (c->destroying_) continue;
    std::unique_ptr<Component> copy = c->Clone();
    assert(copy && "this component cannot be copied: give it a Clone (derive from Cloneable<>)");
    o.Attach(std::move(copy));
  }
  for (const GameObject* child : original.transform_.children_)
    if (!child->destroying_) CloneTree(*child, &o);
  return o;
}

void World::Destroy(GameObject& object) {
  if (object.destroying_) return;
  object.destroying_ = true;
  pendingDestroy_.push_back(&object);
}

void World::Destroy(Component& component) {
  if (component.destroying_) return;
  component.destroying_ = true;
  pendingComponentDestroy_.push_back(&component);
}

// The mark goes on the root because PerformSceneLoad looks only at roots; keeping a child
// therefore keeps its whole tree.
void World::DontDestroyOnLoad(GameObject& object) { object.transform().root().keepOnLoad_ = true; }

void World::Register(Component& c) {
  c.order_ = nextComponentOrder_++;
  components_.push_back(&c);
  // Whether the component overrides a call isn't known yet, so it joins all three lists;
  // ForEachLive drops it from a list after its empty default has run there once.
  for (auto* list : {&fixedUpdates_, &updates_, &lateUpdates_}) list->push_back(&c);
  pendingAwake_.push_back(&c);
  awakeDue_ = true;
}

void World::CompleteCreation() {
  // Returning inside a builder leaves awakeDue_ set, so the pass still happens when the outermost
  // builder ends and its caller comes here.
  if (building_ > 0 || !awakeDue_) return;
  awakeDue_ = false;
  // Awake may create objects and components; they are handled in the same pass.
  for (size_t i = 0; i < pendingAwake_.size(); ++i) {
    Component* c = pendingAwake_[i];
    if (!c || c->awoken_ || c->destroying_) continue;
    // An inactive object's components wake when it is first activated.
    if (!c->owner_->activeInHierarchy()) continue;
    // Marked and taken off the list before Awake runs, so a nested CompleteCreation, as when Awake
    // instantiates something, cannot wake it twice.
    c->awoken_ = true;
    pendingAwake_[i] = nullptr;
    c->Awake();
    RefreshLive(*c);
    pendingStart_.push_back(c);
  }
  std::erase(pendingAwake_, nullptr);
}

GameObject* World::Find(std::string_view path) const {
  // For "Canvas/txtBigNumber" slash is 6, so the root name is "Canvas" and the rest
  // "txtBigNumber". Root names may repeat: if one root lacks the rest of the path, the search goes
  // on to the next with that name.
  const size_t slash = path.find('/');
  const std::string_view rootName = path.substr(0, slash);
  for (const auto& o : objects_) {
    if (o->destroying_ || o->transform_.parent_ || o->name != rootName) continue;
    if (slash == std::string_view::npos) return o.get();
    if (GameObject* found = o->transform_.Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

// --- enable, disable, activity ---------------------------------------------------------------

void World::RefreshLive(Component& c) {
  if (!c.awoken_) return;
  const bool live = c.enabled_ && !c.destroying_ && c.owner_->activeInHierarchy();
  if (live == c.live_) return;
  // Set before the callback, so a handler that changes enabled_ or activity again is compared with
  // the new state and the same call is not repeated.
  c.live_ = live;
  if (live)
    c.OnEnable();
  else
    c.OnDisable();
}

void World::RefreshLiveTree(GameObject& object) {
  for (const auto& c : object.components_) RefreshLive(*c);
  for (GameObject* child : object.transform_.children_) RefreshLiveTree(*child);
}

void World::NotifyActiveChanged(GameObject& object) {
  if (listener_ && building_ == 0) listener_->OnActiveChanged(object, object.active_);
  NotifyHierarchyChanged(object);
}

void World::NotifyHierarchyChanged(GameObject& object) {
  awakeDue_ = true;
  // Two groups are served: components already awake get OnEnable or OnDisable from the tree walk,
  // those never woken get their Awake from CompleteCreation.
  RefreshLiveTree(object);
  if (object.activeInHierarchy()) CompleteCreation();
}

void World::NotifyTextChanged(const GameObject& object, std::string_view text) {
  if (listener_ && building_ == 0) listener_->OnTextChanged(object, text);
}

void World::NotifyEnabledChanged(Component& component) { RefreshLive(component); }

// --- tasks -----------------------------------------------------------------------------------

void World::AddTask(Component& owner, Task task) {
  if (task.done()) return;
  task.handle().promise().world = this;
  // Taken before the move, which leaves `task` empty, and resumed through this copy because the
  // coroutine may start further tasks and make tasks_ reallocate.
  Task::Handle h = task.handle();
  tasks_.push_back({Handle<Component>(owner), std::move(task)});
  h.resume();  // up to the first wait, as a call would run
}

void World::ResumeTasks(TaskPhase phase) {
  // Tasks started while resuming are appended and looked at in this same pass only if due.
  for (size_t i = 0; i < tasks_.size(); ++i) {
    Component* owner = tasks_[i].owner.get();
    if (!owner || owner->destroying_ || tasks_[i].task.done()) continue;
    // An inactive owner pauses its tasks without dropping them. Game time goes on meanwhile, so a
    // Wait that ran out is resumed on the first pass after reactivation.
    if (!owner->gameObject().activeInHierarchy()) continue;
    if (phase == TaskPhase::fixedStep && !tasks_[i].task.waitsForTime()) continue;
    if (!tasks_[i].task.Ready(*this)) continue;
    Task::Handle h = tasks_[i].task.handle();
    h.resume();
  }
  std::erase_if(tasks_, [](const OwnedTask& t) {
    Component* owner = t.owner.get();
    return !owner || owner->destroying_ || t.task.done();
  });
}

// --- frame loop ------------------------------------------------------------------------------

template <class F>
void World::ForEachLive(std::vector<Component*>& list, std::uint8_t call, F&& f) {
  // Components added during the pass have not started and are skipped until their Start.
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (!c || !c->live_ || !c->started_ || c->destroying_) continue;
    f(*c);
    // Still the same component (one destroyed meanwhile is nulled in the list, not read).
    if (list[i] == c && (c->emptyCalls_ & call)) {
      list[i] = nullptr;
      listGaps_ = true;
    }
  }
}

void World::RunStarts() {
  CompleteCreation();
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c) continue;
    if (c->destroying_ || c->started_) {
      pendingStart_[i] = nullptr;
      continue;
    }
    if (!c->live_) continue;  // starts when it is first enabled and active
    c->started_ = true;
    pendingStart_[i] = nullptr;
    const bool wasInStart = time_.inStart_;
    time_.inStart_ = true;
    c->Start();
    time_.inStart_ = wasInStart;
  }
  std::erase(pendingStart_, nullptr);
}

void World::Frame(double frameSeconds) {
  assert(!inFrame_ && "Frame is not re-entrant");
  inFrame_ = true;
  // Negative lengths become 0 and a long stall is cut to kMaxStepsPerFrame steps' worth of
  // unscaled time; the excess is dropped, not caught up later.
  frameSeconds = std::clamp(frameSeconds, 0.0, Time::kMaxStepsPerFrame * Time::kStepSeconds);
  const double scaled = frameSeconds * static_cast<double>(time_.timeScale);
  time_.unscaledDelta_ = static_cast<float>(frameSeconds);
  time_.unscaledTime_ += frameSeconds;
  time_.frameDelta_ = static_cast<float>(scaled);
  time_.sinceStep_ += scaled;
  ++time_.frameCount_;

  input_.BeginFrame(static_cast<float>(frameSeconds));
  mainThread_->Drain();
  CompleteCreation();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->BeforeUpdate();

  // A frame length given in single precision (0.02f) is a hair short of a step; within
  // kStepTolerance the step is due, and the time is put back on the grid.
  constexpr double kStepTolerance = 1e-6;
  // Uses up whole steps and carries the rest over: with a step of 0.02 and 0.05 gathered, two
  // steps run and 0.01 stays for the next frame. At timeScale 0 nothing is gathered, so no step
  // falls due while Update still runs.
  while (time_.sinceStep_ >= Time::kStepSeconds - kStepTolerance) {
    time_.sinceStep_ = std::max(0.0, time_.sinceStep_ - Time::kStepSeconds);
    time_.inFixedStep_ = true;
    // Still at the last step's time, as a Start outside a step is.
    RunStarts();
    ++time_.fixedSteps_;
    ForEachLive(fixedUpdates_, Component::kFixedUpdateCall, [](Component& c) { c.FixedUpdate(); });
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PhysicsStep(Time::kFixedDeltaTime);
    ResumeTasks(TaskPhase::fixedStep);
    time_.inFixedStep_ = false;
  }

  // A frame may hold no fixed step, so new components get their Start here before their first
  // Update.
  RunStarts();
  ForEachLive(updates_, Component::kUpdateCall, [](Component& c) { c.Update(); });
  ResumeTasks(TaskPhase::frame);
  // Lets components created in Update or a task start in time for this frame's LateUpdate.
  RunStarts();
  ForEachLive(lateUpdates_, Component::kLateUpdateCall, [](Component& c) { c.LateUpdate(); });
  DestroyPending();
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->AfterFrame();
  if (sceneToLoad_) {
    const int index = *sceneToLoad_;
    // Cleared before loading: inFrame_ is still true, so a LoadScene from an Awake of the new
    // scene is stored and served at the end of the next frame.
    sceneToLoad_.reset();
    PerformSceneLoad(index);
  }
  inFrame_ = false;
}

// --- destruction -----------------------------------------------------------------------------

void World::DestroyComponentNow(Component& c) {
  c.destroying_ = true;
  // OnDisable is called only for a live component and OnDestroy only for one that woke, so each
  // pairs with an OnEnable or Awake that ran.
  if (c.live_) {
    c.live_ = false;
    c.OnDisable();
  }
  if (c.awoken_) c.OnDestroy();
  c.EndLife();
  for (auto* list : {&components_, &fixedUpdates_, &updates_, &lateUpdates_})
    std::replace(list->begin(), list->end(), &c, static_cast<Component*>(nullptr));
  listGaps_ = true;
}

void World::DestroyNow(GameObject& object) {
  object.destroying_ = true;
  // Children first, so a parent's OnDestroy sees its children gone, as after any Destroy.
  const std::vector<GameObject*> children = object.transform_.children_;
  // Walks the copy because each child removes itself from this object's children_ as it is
  // destroyed.
  for (GameObject* child : children) DestroyNow(*child);
  for (const auto& c : object.components_)
    if (c->alive()) DestroyComponentNow(*c);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnObjectDestroyed(object);
  if (object.transform_.parent_) std::erase(object.transform_.parent_->transform_.children_, &object);
  object.transform_.parent_ = nullptr;
  object.EndLife();
}

void World::DestroyPending() {
  // OnDisable and OnDestroy may ask for more destruction, so each round swaps the queues into
  // locals and the loop runs until both are empty.
  while (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty()) {
    std::vector<Component*> components;
    components.swap(pendingComponentDestroy_);
    for (Component* c : components) {
      if (!c->alive()) continue;
      GameObject& owner = *c->owner_;
      DestroyComponentNow(*c);
      std::erase_if(owner.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
    }
    std::vector<GameObject*> objects;
    objects.swap(pendingDestroy_);
    for (GameObject* o : objects)
      if (o->alive()) DestroyNow(*o);
  }
  // Release memory of everything whose life ended.
  if (listGaps_)
    for (auto* list : {&components_, &fixedUpdates_, &updates_, &lateUpdates_}) std::erase(*list, nullptr);
  listGaps_ = false;
  std::erase_if(pendingAwake_, [](Component* c) { return c && !c->alive(); });
  std::erase_if(pendingStart_, [](Component* c) { return c && !c->alive(); });
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return !o->alive(); });
}

// --- systems ---------------------------------------------------------------------------------

void World::MissingSystem(const char* typeName) {
  std::fprintf(stderr,
               "velkaro: the system %s is used but was never registered: the front end (or the test) "
               "registers it with World::AddSystem before the scene loads\n",
               typeName);
  std::abort();
}

// --- scenes ----------------------------------------------------------------------------------

void World::LoadScene(int buildIndex) {
  if (inFrame_)
    sceneToLoad_ = buildIndex;
  else
    PerformSceneLoad(buildIndex);
}

std::string World::activeSceneName() const {
  const SceneInfo* s = scenes_.Get(activeScene_);
  return s ? s->name : std::string();
}

void World::PerformSceneLoad(int buildIndex) {
  const SceneInfo* scene = scenes_.Get(buildIndex);
  // Checked before anything is destroyed, so an unknown index leaves the running scene as it is.
  if (!scene) {
    log_.Write("Scene " + std::to_string(buildIndex) + " is not in the build");
    return;
  }
  for (const auto& o : objects_)
    if (!o->transform_.parent_ && !o->keepOnLoad_ && o->alive()) Destroy(*o);
  DestroyPending();
  activeScene_ = buildIndex;
  // On the fixed-step grid, so the simulation's level time does not depend on frame lengths.
  time_.levelLoadTime_ = time_.FixedTime();
  // Holds Awake back until the whole scene exists, so an Awake can find any object of it; the
  // listener hears of the scene before the first Awake runs.
  ++building_;
  scene->build(*this);
  --building_;
  if (listener_) listener_->OnSceneLoaded(buildIndex, scene->name);
  CompleteCreation();
}

}  // namespace velkaro
