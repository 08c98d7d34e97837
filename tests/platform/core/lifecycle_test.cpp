/*
 * Drives a World frame by frame and checks when it calls its components, how its clocks advance,
 * and when objects appear and vanish. Most order and count checks rest on a probe component that
 * writes each callback into a journal shared by the objects of a test, so the position in the
 * journal is the order of the calls. The clock tests compare the number of fixed steps with game
 * time, and the rest cover scene loads, templates, per-world instances and composed transforms.
 * Each test builds its own World, so no clock or object carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/world.h"

namespace velkaro {
namespace {

// Records every lifecycle call as "name:Call" into a shared journal.
struct Journal {
  std::vector<std::string> calls;
  // Needs an exact match of the whole "name:Call" text; each comparison adds 0 or 1 to the sum.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }
  // Gives the first occurrence, so calls repeated in later frames don't move the result; -1 means
  // the call was never recorded.
  int IndexOf(const std::string& call) const {
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i] == call) return static_cast<int>(i);
    return -1;
  }
};

class Probe : public Component {
 public:
  Probe(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  // Joins the parts into one entry, so name "a" and call "Awake" give "a:Awake". The journal is
  // held by reference, which lets several probes write into one sequence.
  void Note(const char* call) { journal_.calls.push_back(name_ + ":" + call); }
  Journal& journal_;
  std::string name_;
};

TEST(Lifecycle, SceneObjectsAwakeInCreationOrderBeforeAnyStart) {
  World world;
  Journal j;
  world.scenes().Add(0, "Test", [&](World& w) {
    w.CreateObject("a").AddComponent<Probe>(j, "a");
    w.CreateObject("b").AddComponent<Probe>(j, "b");
  });
  world.LoadScene(0);
  // 20 ms is exactly one fixed step, so this single frame yields FixedUpdate as well as Update and
  // LateUpdate.
  world.Frame(0.02f);
  // Guards the begin() + 6 below, which would run past the end of a shorter journal.
  ASSERT_GE(j.calls.size(), 6u);
  EXPECT_EQ(
      (std::vector<std::string>(j.calls.begin(), j.calls.begin() + 6)),
      (std::vector<std::string>{"a:Awake", "a:OnEnable", "b:Awake", "b:OnEnable", "a:Start", "b:Start"}));
  // Start before the first fixed step and update.
  EXPECT_LT(j.IndexOf("b:Start"), j.IndexOf("a:FixedUpdate"));
  EXPECT_LT(j.IndexOf("a:FixedUpdate"), j.IndexOf("a:Update"));
  EXPECT_LT(j.IndexOf("a:Update"), j.IndexOf("a:LateUpdate"));
}

// Expected steps are the total time over the 0.02 s step: 60 frames of 1/60 s make 1 s, so 50
// steps, and 4 frames of 0.05 s make 0.2 s, so 10. The one-second stall is the exception, where
// the cap per frame decides.
TEST(Lifecycle, FixedStepsPerFrameFollowTheAccumulator) {
  struct Case {
    float frameDt;
    int frames;
    int expectedSteps;
    const char* why;
  };
  const Case cases[] = {
      {0.02f, 10, 10, "one step per 20 ms frame"},
      {1.0f / 60, 60, 50, "60 fps: 50 steps a second, some frames without a step"},
      {0.05f, 4, 10, "two or three steps per 50 ms frame"},
      {1.0f, 1, Time::kMaxStepsPerFrame, "a one-second stall is capped, the rest is dropped"},
      {0.0f, 5, 0, "a frame of no time runs no step"},
  };
  for (const Case& c : cases) {
    // A fresh World for each case, as time left in the accumulator would shift the next count.
    World world;
    Journal j;
    world.CreateObject("o").AddComponent<Probe>(j, "o");
    for (int i = 0; i < c.frames; ++i) world.Frame(c.frameDt);
    // The component's own count and the clock's must agree, so a step can't be counted without its
    // callback.
    EXPECT_EQ(j.Count("o:FixedUpdate"), c.expectedSteps) << c.why;
    EXPECT_EQ(world.time().fixedStepCount(), c.expectedSteps) << c.why;
  }
}

// Ten minutes of frames at common rates: the game time is the steps run plus less than one step,
// with no error gathered from summing frame lengths.
TEST(Lifecycle, GameTimeIsWholeStepsPlusLessThanOne) {
  for (int fps : {30, 60, 144, 50, 25}) {
    World world;
    // The same 600 s for each rate, such as 86400 frames at 144 fps. At 0.02 s a step that is
    // 30000 steps.
    const long long frames = 600LL * fps;
    for (long long i = 0; i < frames; ++i) world.Frame(1.0 / fps);
    EXPECT_EQ(world.time().fixedStepCount(), 30000) << fps << " fps";
    EXPECT_NEAR(world.time().time(), 600.0, 1e-9) << fps << " fps";
    EXPECT_DOUBLE_EQ(world.time().stepTime(), 600.0) << fps << " fps";
  }
  World world;
  // 0.03 s holds one step of 0.02 s and leaves 0.01 s over: stepTime() stops at the step while
  // time() includes the rest.
  world.Frame(0.03);
  EXPECT_EQ(world.time().fixedStepCount(), 1);
  EXPECT_NEAR(world.time().time(), 0.03, 1e-12) << "a frame's time lies between the steps";
  EXPECT_NEAR(world.time().stepTime(), 0.02, 1e-12);
}

TEST(Lifecycle, TimeScaleSlowsGameTimeAndFixedSteps) {
  World world;
  world.time().timeScale = 0.5f;
  // 100 frames of 0.02 s are 2 s unscaled and 1 s at half speed, hence 50 steps. The tolerance
  // absorbs 0.02f not being exactly 0.02.
  for (int i = 0; i < 100; ++i) world.Frame(0.02f);
  EXPECT_NEAR(world.time().time(), 1.0, 1e-6);
  EXPECT_EQ(world.time().fixedStepCount(), 50);
  EXPECT_NEAR(world.time().unscaledTime(), 2.0, 1e-6);
}

TEST(Lifecycle, DestroyTakesEffectAtTheEndOfTheFrameAndEmptiesHandles) {
  World world;
  Journal j;
  GameObject& parent = world.CreateObject("parent");
  GameObject& child = world.CreateObject("child", &parent);
  Probe& probe = child.AddComponent<Probe>(j, "child");
  Handle<GameObject> parentRef(parent);
  Handle<GameObject> childRef(child);
  Handle<Probe> probeRef(probe);
  // Lets the child wake and run first, so that OnDisable and OnDestroy are due when it goes.
  world.Frame(0.02f);

  struct Killer : Component {
    GameObject* target = nullptr;
    bool seenAliveAfterDestroy = false;
    void Update() override {
      // Destroys only once: target is cleared below, and later frames return here.
      if (!target) return;
      world().Destroy(*target);
      // A new handle made from the raw pointer straight after Destroy must still resolve, which
      // shows the object is alive for the rest of this Update.
      seenAliveAfterDestroy = Handle<GameObject>(target).get() != nullptr;
      target = nullptr;
    }
  };
  Killer& killer = world.CreateObject("killer").AddComponent<Killer>();
  killer.target = &parent;
  world.Frame(0.02f);
  EXPECT_TRUE(killer.seenAliveAfterDestroy) << "Destroy waits for the end of the frame";
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef) << "children go with their parent";
  EXPECT_FALSE(probeRef);
  EXPECT_EQ(j.Count("child:OnDisable"), 1);
  EXPECT_EQ(j.Count("child:OnDestroy"), 1);
  EXPECT_EQ(world.Find("parent"), nullptr);
  // Taken after the destroying frame, so the check doesn't depend on whether the child still got
  // an Update within it.
  const int updates = j.Count("child:Update");
  world.Frame(0.02f);
  EXPECT_EQ(j.Count("child:Update"), updates);
}

TEST(Lifecycle, DisabledAndInactiveGetNoUpdatesAndWakeWhenActivated) {
  World world;
  Journal j;
  GameObject& panel = world.CreateObject("panel");
  // Deactivated before the probe is added, so the probe has had no chance to wake.
  panel.SetActive(false);
  panel.AddComponent<Probe>(j, "hidden");
  GameObject& other = world.CreateObject("other");
  Probe& disabled = other.AddComponent<Probe>(j, "off");
  disabled.SetEnabled(false);
  world.Frame(0.02f);
  EXPECT_EQ(j.Count("hidden:Awake"), 0) << "an inactive object's components wake when first activated";
  EXPECT_EQ(j.Count("off:Awake"), 1);
  EXPECT_EQ(j.Count("off:Start"), 0);
  EXPECT_EQ(j.Count("off:Update"), 0);

  panel.SetActive(true);
  // Checked with no frame in between: SetActive itself wakes the components, while Start waits for
  // the next frame.
  EXPECT_EQ(j.Count("hidden:Awake"), 1);
  disabled.SetEnabled(true);
  world.Frame(0.02f);
  EXPECT_EQ(j.Count("hidden:Start"), 1);
  EXPECT_EQ(j.Count("off:Start"), 1);
  EXPECT_EQ(j.Count("off:Update"), 1);
  panel.SetActive(false);
  EXPECT_EQ(j.Count("hidden:OnDisable"), 1);
  world.Frame(0.02f);
  EXPECT_EQ(j.Count("hidden:Update"), 1);
}

TEST(Lifecycle, SceneLoadReplacesAllButKeptObjects) {
  World world;
  world.scenes().Add(0, "A", [](World& w) { w.CreateObject("fromA"); });
  world.scenes().Add(1, "B", [](World& w) { w.CreateObject("fromB"); });
  world.LoadScene(0);
  GameObject& kept = world.CreateObject("kept");
  world.DontDestroyOnLoad(kept);
  EXPECT_EQ(world.activeScene(), 0);
  struct Loader : Component {
    // Asks for the load from inside a running frame; the results are read only once Frame has
    // returned.
    void Update() override { world().LoadScene(1); }
  };
  world.CreateObject("loader").AddComponent<Loader>();
  world.Frame(0.02f);
  EXPECT_EQ(world.activeScene(), 1);
  EXPECT_EQ(world.activeSceneName(), "B");
  EXPECT_EQ(world.Find("fromA"), nullptr);
  EXPECT_NE(world.Find("fromB"), nullptr);
  EXPECT_NE(world.Find("kept"), nullptr);
  // Near zero although a 0.02 s frame has just run, so the level's time counts from the end of
  // that frame.
  EXPECT_NEAR(world.time().timeSinceLevelLoad(), 0.0, 1e-9);
}

TEST(Lifecycle, TemplatesCreateObjectsAtAPoseAndAwakeThem) {
  World world;
  Journal j;
  // The explicit return type is needed: without it the lambda would return a GameObject by value
  // instead of the root itself.
  world.templates().Add("Crate", [&](World& w) -> GameObject& {
    GameObject& root = w.CreateObject("Crate");
    w.CreateObject("lid", &root).transform().localPosition = {0, 1, 0};
    root.AddComponent<Probe>(j, "crate");
    return root;
  });
  GameObject* crate = world.Instantiate("Crate", {5, 0, 0}, Euler(0, 90, 0));
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(j.Count("crate:Awake"), 1) << "a template's objects are awake when Instantiate returns";
  GameObject* lid = crate->transform().Find("lid");
  ASSERT_NE(lid, nullptr);
  // The lid sits 1 above the root, and a turn about y leaves that offset alone, so it ends at (5,
  // 1, 0).
  const Vec3 p = lid->transform().position();
  EXPECT_NEAR(p.x, 5, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  EXPECT_NEAR(crate->transform().forward().x, 1, 1e-5) << "yaw 90 turns forward to +x";
  EXPECT_EQ(world.Instantiate("NoSuchThing", {}, IdentityQuat()), nullptr);
}

TEST(Lifecycle, InstancesBelongToTheirWorld) {
  struct Catalogue : Component {};
  World first;
  Catalogue& c = first.CreateObject("c").AddComponent<Catalogue>();
  first.Instance<Catalogue>() = Handle<Catalogue>(c);
  EXPECT_EQ(first.Instance<Catalogue>().get(), &c);
  // Created while the first world still holds its instance, so a slot shared between worlds would
  // show up here.
  World second;
  EXPECT_FALSE(second.Instance<Catalogue>()) << "a fresh game starts with no instances";
}

TEST(Transform, HierarchyComposesWorldPoses) {
  World world;
  GameObject& car = world.CreateObject("car");
  GameObject& wheel = world.CreateObject("wheel", &car);
  wheel.transform().localPosition = {1, 0, 2};
  car.transform().SetPositionAndRotation({10, 0, 0}, Euler(0, 90, 0));
  // Yaw 90 turns +z to +x and +x to -z, so the local (1, 0, 2) becomes (2, 0, -1), and the car's
  // position makes it (12, 0, -1).
  const Vec3 p = wheel.transform().position();
  EXPECT_NEAR(p.x, 12, 1e-5);
  EXPECT_NEAR(p.z, -1, 1e-5);
  const Vec3 back = car.transform().InverseTransformPoint(p);
  EXPECT_NEAR(back.x, 1, 1e-5);
  EXPECT_NEAR(back.z, 2, 1e-5);
  // Re-parenting keeps the world pose.
  wheel.transform().SetParent(nullptr);
  EXPECT_NEAR(wheel.transform().position().x, 12, 1e-5);
  EXPECT_EQ(wheel.Path(), "wheel");
  wheel.transform().SetParent(&car);
  EXPECT_EQ(wheel.Path(), "car/wheel");
  EXPECT_EQ(world.Find("car/wheel"), &wheel);
}

}  // namespace
}  // namespace velkaro
