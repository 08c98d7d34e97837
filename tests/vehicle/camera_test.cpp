// The race camera (views, field of view, line of sight, reset, display), the police lights and the
// car selector.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/scene_parts.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_builders.h"
#include "support/still_car.h"
#include "support/vector_matchers.h"
#include "support/world_with.h"
#include "vehicle/car_switch.h"
#include "vehicle/police_lights.h"
#include "vehicle/vehicle_camera.h"
#include "vehicle/vehicle_control.h"

namespace velkaro {
namespace {

// Steps small worlds by hand and checks how a chase camera reacts to a car whose fields the tests
// set directly. A shared scene builds the car, its two viewpoints, the camera and the display.
// Each test then writes speed, gear, engine speed or keys, runs frames or calls the camera
// directly, and compares the result with worked-out numbers. The camera binds its controller, body
// and viewpoints in its first frame, so tests run one frame before relying on them. The later
// tests attach police lights, a second car or a reloadable scene to the same kind of set-up.
constexpr float kFrame = 0.02f;

// A floating car (no gravity) with two viewpoints, and the camera following it with a display.
struct CameraScene {
  // The initialisers build the object tree and the body wires it up. No frame runs here, so a test
  // can still change the car's or camera's fields before the camera's first frame.
  explicit CameraScene(Vec3 carPosition = Vec3(0), Quat carRotation = IdentityQuat())
      : car(world.CreateObject("car")),
        body(car.AddComponent<Rigidbody>()),
        control(car.AddComponent<StillCar>()),
        view1(world.CreateObject("CameraView1", &car)),
        view2(world.CreateObject("CameraView2", &car)),
        cameraObject(world.CreateObject("MainCamera")),
        lens(cameraObject.AddComponent<Camera>()),
        camera(cameraObject.AddComponent<VehicleCamera>()) {
    car.transform().SetPositionAndRotation(carPosition, carRotation);
    body.mass = 1000;
    // Without gravity the car stays where it was put, so camera positions can be compared with
    // fixed coordinates and any vertical speed comes from the reset push alone.
    body.useGravity = false;
    car.AddComponent<BoxCollider>().size = Vec3(1.8f, 1.2f, 4.2f);
    view1.transform().localPosition = Vec3(0, 1.2f, 0.5f);
    view2.transform().localPosition = Vec3(0, 2.5f, -6);
    view2.transform().localRotation = Euler(15, 0, 0);
    // The viewpoints go on the car's controller, not on the camera: the camera takes its list from
    // the target it binds to.
    control.carSetting.cameraSwitchView = {view1, view2};

    Canvas& canvas = CreateCanvas(world);
    GameObject& dial = CreateUiElement(world, "Dial", &canvas.gameObject(), {500, -250}, {200, 200});
    // The needle is a child of the dial, not of the canvas, so that a test can turn the dial and
    // see whether the needle's reading turns with it.
    camera.CarUI.tachometerNeedle =
        CreateImage(world, "Needle", &dial, {0, 0}, {10, 90}).gameObject().GetComponent<RectTransform>();
    camera.CarUI.barShiftGUI = CreateImage(world, "Boost", &canvas.gameObject(), {0, -300}, {300, 20})
                                   .gameObject()
                                   .GetComponent<RectTransform>();
    camera.CarUI.speedText = CreateText(world, "Speed", &canvas.gameObject(), {500, -200}, {100, 40}, "");
    camera.CarUI.GearText = CreateText(world, "Gear", &canvas.gameObject(), {500, -150}, {100, 40}, "");
    camera.target = car;
    world.CompleteCreation();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Frame(kFrame);
  }
  // Holds the key for one frame and releases it for another, so that a second press of the same
  // key starts from a released key. Each call therefore moves the world on by two frames, 0.04 s.
  // Tests that need the state right after the key goes down set the key themselves.
  void Press(const char* key) {
    world.input().SetKey(key, true);
    world.Frame(kFrame);
    world.input().SetKey(key, false);
    world.Frame(kFrame);
  }
  Vec3 CameraPosition() const { return cameraObject.transform().position(); }
  RectTransform& Needle() const { return *camera.CarUI.tachometerNeedle; }

  // Must stay the first member. Members are initialised in declaration order, and the references
  // below are bound to objects created in this world. It is also destroyed after them.
  WorldWith<PhysicsWorld> world;
  GameObject& car;
  Rigidbody& body;
  StillCar& control;
  GameObject& view1;
  GameObject& view2;
  GameObject& cameraObject;
  Camera& lens;
  VehicleCamera& camera;
};

// --- start binding ---------------------------------------------------------------------------

TEST(VehicleCameraBinding, StartAndSetTargetBindControllerBodyAndViewpoints) {
  // Covers both ways of binding: the camera's own first frame, and SetTarget, whose effect is
  // checked with no frame in between. The second car has no viewpoints, so a list left over from
  // the first car would show.
  CameraScene scene;
  scene.Frames(1);
  EXPECT_EQ(scene.camera.carScript.get(), &scene.control);
  EXPECT_EQ(scene.camera.myRigidbody.get(), &scene.body);
  ASSERT_EQ(scene.camera.cameraSwitchView.size(), 2u);
  EXPECT_EQ(scene.camera.cameraSwitchView[1].get(), &scene.view2);

  // A second car, as the spawner hands the camera the player's car.
  GameObject& other = scene.world.CreateObject("other");
  Rigidbody& otherBody = other.AddComponent<Rigidbody>();
  StillCar& otherControl = other.AddComponent<StillCar>();
  scene.world.CompleteCreation();
  scene.camera.SetTarget(other);
  EXPECT_EQ(scene.camera.carScript.get(), &otherControl);
  EXPECT_EQ(scene.camera.myRigidbody.get(), &otherBody);
  EXPECT_TRUE(scene.camera.cameraSwitchView.empty()) << "the new car has no viewpoints";
}

// --- driving display -------------------------------------------------------------------------

TEST(VehicleCameraDisplay, GearTextAndColourFollowTheGearbox) {
  struct Case {
    bool automatic;
    bool neutral;
    int gear;
    float speed;
    const char* text;
    Vec4 color;
    const char* why;
  };
  // In an automatic the speed decides first: up to and including 1 the display shows N, and above
  // 1 the gear decides. In a manual the speed plays no part, and the neutral flag comes before the
  // gear.
  const Case cases[] = {
      {true, false, 3, 0.5f, "N", kGearNeutralColor, "automatic rolling below 1: neutral whatever the gear"},
      {true, false, 0, 1.0f, "N", kGearNeutralColor, "exactly 1 is not above 1"},
      {true, false, 0, 12, "R", kGearReverseColor, "automatic reversing above 1"},
      {true, false, 2, 40, "2", kGearForwardColor, "automatic driving forward"},
      {false, true, 2, 40, "N", kGearNeutralColor, "manual neutral wins over the gear"},
      {false, false, 0, 0, "R", kGearReverseColor, "manual reverse even standing still"},
      {false, false, 4, 0, "4", kGearForwardColor, "manual forward gear even standing still"},
  };
  CameraScene scene;
  scene.Frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    scene.control.carSetting.automaticGear = c.automatic;
    scene.control.NeutralGear = c.neutral;
    scene.control.currentGear = c.gear;
    scene.control.speed = c.speed;
    scene.camera.ShowCarUI();
    EXPECT_EQ(scene.camera.CarUI.GearText->text(), c.text);
    EXPECT_EQ(scene.camera.CarUI.GearText->color, c.color);
    // The camera records the real gear even where the text shows N; the first case displays N but
    // stores 3.
    EXPECT_EQ(scene.camera.gearst, c.gear);
  }
}

TEST(VehicleCameraDisplay, SpeedIsTruncatedAndTheBoostBarScalesWithTheReserve) {
  CameraScene scene;
  // Set before the first frame, so one frame both binds the camera and refreshes the display. The
  // value 57.93 tells cutting off (57) from rounding (58). A reserve of 40 gives a bar scale of
  // 0.4, so 100 is a full bar, and only the width shrinks.
  scene.control.speed = 57.93f;
  scene.control.powerShift = 40;
  scene.Frames(1);  // the display is refreshed every frame
  EXPECT_EQ(scene.camera.CarUI.speedText->text(), "57");
  EXPECT_FLOAT_EQ(scene.camera.CarUI.barShiftGUI->scale.x, 0.4f);
  EXPECT_FLOAT_EQ(scene.camera.CarUI.barShiftGUI->scale.y, 1.0f);
}

TEST(VehicleCameraDisplay, NeedleTurnsClockwiseFrom175DegreesAndStopsAtMinus90) {
  struct Case {
    float rpm;
    float rotation;  // degrees on screen, counter-clockwise positive
  };
  // The needle loses one degree per 20 rpm: 2000 gives 175 - 100 = 75, and 5300 gives 175 - 265 =
  // -90, exactly the stop. 7000 would give -175 and is held at -90. The camera's thisAngle holds
  // the same angle with the opposite sign.
  const Case cases[] = {{0, 175}, {2000, 75}, {3500, 0}, {5300, -90}, {7000, -90}};
  CameraScene scene;
  scene.Frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rpm);
    scene.control.motorRPM = c.rpm;
    scene.camera.ShowCarUI();
    EXPECT_NEAR(scene.Needle().rotation, c.rotation, 1e-4f);
    EXPECT_NEAR(scene.camera.thisAngle, -c.rotation, 1e-4f);
  }

  // The angle is meant on screen: a turned dial does not turn the reading.
  GameObject& dial = *scene.Needle().gameObject().transform().parent();
  // If the reading were applied relative to the dial, the needle would stand at 175 + 30 = 205
  // degrees on screen, which the arctangent below would report as -155.
  dial.GetComponent<RectTransform>()->rotation = 30;
  scene.control.motorRPM = 0;
  scene.camera.ShowCarUI();
  const std::array<Vec2, 4> corners = WorldCorners(scene.Needle().gameObject());
  const Vec2 up = (corners[1] + corners[2] - corners[0] - corners[3]) * 0.5f;  // bottom edge to top edge
  // The x part is negated so that turning left counts as positive: an up vector of (-1, 0) gives
  // atan2(1, 0), which is 90 degrees.
  const float screenAngle = std::atan2(-up.x, up.y) * kRad2Deg;  // 0 = pointing up, CCW positive
  EXPECT_NEAR(screenAngle, 175, 1e-2f);
}

// --- field of view ---------------------------------------------------------------------------

TEST(VehicleCameraView, FieldOfViewWidensWithSpeedFrom60To90) {
  struct Case {
    float speed;
    float fov;
  };
  // One degree is added per 10 units of speed: 150 gives 60 + 15 = 75. At 420 the sum would be 102
  // and is held at 90. Each case gets a single frame, so the lens must take the new value at once,
  // without easing.
  const Case cases[] = {{0, 60}, {150, 75}, {300, 90}, {420, 90}};
  CameraScene scene;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    scene.control.speed = c.speed;
    scene.Frames(1);
    EXPECT_FLOAT_EQ(scene.lens.fieldOfView, c.fov);
  }
}

// --- views -----------------------------------------------------------------------------------

TEST(VehicleCameraView, FollowViewSettlesBehindAndAboveTheCar) {
  CameraScene scene(Vec3(10, 0, 20), Euler(0, 90, 0));  // the car faces +x
  // 200 frames are 4 s, long enough for the gradual turn from yaw 0 to the car's 90 degrees to die
  // out.
  scene.Frames(200);
  const float pitch = 20 * kDeg2Rad;
  const Vec3 pivot(10, 1, 20);
  // The camera sits 5 from a pivot 1 above the car, raised by 20 degrees. The offset is about
  // (-4.70, 1.71, 0), which puts it near (5.30, 2.71, 20), behind a car that faces +x.
  EXPECT_TRUE(Near(scene.CameraPosition(), pivot + Vec3(-std::cos(pitch), std::sin(pitch), 0) * 5.0f, 1e-3f));
  EXPECT_NEAR(scene.cameraObject.transform().eulerAngles().y, 90, 0.1f);
}

TEST(VehicleCameraView, FollowViewTurnsTheShorterWayRoundTheCircle) {
  CameraScene scene(Vec3(0), Euler(0, -20, 0));  // 340 degrees: 20 to the left of the camera's 0
  // Few frames on purpose, to catch the turn under way. Turning the wrong way would give a small
  // positive yaw and fail the lower bound; the upper bound asks for a turn of more than a tenth of
  // a degree.
  scene.Frames(5);
  const float yaw = scene.cameraObject.transform().eulerAngles().y;
  EXPECT_GT(yaw, 340) << "it turned left through 0, not right through 180";
  EXPECT_LT(yaw, 359.9f);
}

TEST(VehicleCameraView, KeyCCyclesFollowThenEachViewpointThenFollow) {
  CameraScene scene;
  scene.Frames(1);
  scene.Press("c");
  EXPECT_EQ(scene.camera.Switch, 1);
  // Switch counts from 1 for the viewpoints, so 1 means entry 0 of the list, and 0 is the follow
  // view. The position is reached within the two frames of the press; only the rotation is eased.
  EXPECT_TRUE(Near(scene.CameraPosition(), scene.view1.transform().position(), 1e-3f));
  scene.Press("c");
  EXPECT_EQ(scene.camera.Switch, 2);
  EXPECT_TRUE(Near(scene.CameraPosition(), scene.view2.transform().position(), 1e-3f));
  // The fixed view takes over the viewpoint's rotation gradually.
  const float before = Angle(scene.cameraObject.transform().forward(), scene.view2.transform().forward());
  scene.Frames(100);
  EXPECT_LT(Angle(scene.cameraObject.transform().forward(), scene.view2.transform().forward()), before);
  EXPECT_LT(Angle(scene.cameraObject.transform().forward(), scene.view2.transform().forward()), 0.5f);
  scene.Press("c");
  EXPECT_EQ(scene.camera.Switch, 0);
  // Only the distance from the pivot at (0, 1, 0) is checked. The angle may still be easing back,
  // but the follow view keeps its distance of 5 from the first frames.
  EXPECT_NEAR(Distance(scene.CameraPosition(), Vec3(0, 1, 0)), 5, 1e-3f) << "back on the follow view";
}

// A wall straight behind the car (the camera looks along +z with no pitch), on layer 8.
TEST(VehicleCameraView, LineOfSightPullsTheCameraInOnlyForMaskedLayers) {
  struct Case {
    LayerMask mask;
    float expectedDistance;
    const char* why;
  };
  const Case cases[] = {
      {0, 5, "the empty mask never casts"},
      {LayerBit(9), 5, "the wall's layer is not in the mask"},
      {LayerBit(8) | LayerBit(9), 2.9f, "stops at the wall's face"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    CameraScene scene;
    GameObject& wall = scene.world.CreateObject("wall");
    wall.layer = 8;
    // The wall is 0.2 thick and centred at z = -3, so the face towards the pivot lies at z = -2.9.
    // That is the 2.9 expected when the mask includes layer 8.
    wall.transform().localPosition = Vec3(0, 1, -3);
    wall.AddComponent<BoxCollider>().size = Vec3(10, 10, 0.2f);
    scene.world.CompleteCreation();
    // With no pitch the line from pivot to camera runs straight along -z and meets the wall
    // squarely, so the distance can be read directly from the z coordinate.
    scene.camera.Angle = 0;
    scene.camera.lineOfSightMask = c.mask;
    scene.Frames(3);
    EXPECT_TRUE(Near(scene.CameraPosition(), Vec3(0, 1, -c.expectedDistance), 2e-3f));
    // Asks for the distance directly as well, from the pivot and in the direction of the camera,
    // so the returned value and the camera's placement are checked against the same number.
    EXPECT_NEAR(scene.camera.AdjustLineOfSight(Vec3(0, 1, 0), -kForward), c.expectedDistance, 2e-3f);
  }
}

// --- reset -----------------------------------------------------------------------------------

TEST(VehicleCameraReset, RightsTheCarOnceAndRefusesAgainFor2Seconds) {
  CameraScene scene(Vec3(0), Euler(0, 30, 90));  // on its side
  scene.Frames(100);                             // the camera settles at the car's yaw
  const float cameraYaw = scene.cameraObject.transform().eulerAngles().y;

  // Not done through Press, which would run a second frame: the checks below need the state after
  // exactly one. The wait is set to 2 and already counted down by that frame, leaving 1.98.
  scene.world.input().SetKey("g", true);
  scene.world.Frame(kFrame);
  scene.world.input().SetKey("g", false);
  EXPECT_NEAR(Angle(scene.car.transform().up(), kUp), 0, 0.05f) << "upright";
  EXPECT_NEAR(scene.car.transform().eulerAngles().y, cameraYaw, 1e-3f) << "heading as the camera looks";
  EXPECT_NEAR(scene.camera.restTime, 2 - kFrame, 1e-5f);

  // One step of 500000 N on 1000 kg: 10 m/s upwards, and no more after it.
  scene.Frames(1);
  // 500000 N on 1000 kg is 500 m/s², and over one step of 0.02 s that makes 10 m/s. With no
  // gravity the speed then holds, so the same value a frame later shows that the force was not
  // applied again.
  EXPECT_NEAR(scene.body.velocity().y, 10, 0.05f);
  scene.Frames(1);
  EXPECT_NEAR(scene.body.velocity().y, 10, 0.05f);

  // Tips the car back on its side and stops it, so that either effect of a reset, the righting or
  // the push, would be visible if the next call were accepted.
  scene.body.SetRotation(Euler(0, 30, 90));
  scene.body.SetVelocity(Vec3(0));
  scene.Frames(50);  // 1 s after the reset
  scene.camera.RestCar();
  EXPECT_NEAR(Angle(scene.car.transform().up(), kUp), 90, 0.05f) << "refused within 2 s";
  // A force shows in the velocity only after a physics step, so one frame must pass before the
  // absence of a push means anything.
  scene.Frames(1);
  EXPECT_NEAR(scene.body.velocity().y, 0, 1e-4f) << "and no push either";

  scene.Frames(60);
  // About 0.92 s of the wait was left before these 60 frames, which last 1.2 s. The exact zero
  // shows that the countdown stops there and does not go negative.
  EXPECT_EQ(scene.camera.restTime, 0);
  scene.camera.RestCar();
  EXPECT_NEAR(Angle(scene.car.transform().up(), kUp), 0, 0.05f) << "accepted again after 2 s";
}

// --- police lights ---------------------------------------------------------------------------

struct PoliceCar {
  // Hangs a light bar with one red light, one blue light and a siren under the scene's car. The
  // pointers refer to components in the scene's world, so the scene must outlive this object.
  explicit PoliceCar(CameraScene& scene) {
    GameObject& bar = scene.world.CreateObject("PoliceLightBar", &scene.car);
    lights = &bar.AddComponent<PoliceLights>();
    red = &scene.world.CreateObject("Red", &bar).AddComponent<Light>();
    blue = &scene.world.CreateObject("Blue", &bar).AddComponent<Light>();
    siren = &bar.AddComponent<AudioSource>();
    lights->RedLights = {red};
    lights->BlueLights = {blue};
    lights->policeAudioSource = siren;
    lights->policeAudioClips = {"siren_a", "siren_b", "siren_c", "siren_d"};
    scene.world.CompleteCreation();
  }
  PoliceLights* lights;
  Light* red;
  Light* blue;
  AudioSource* siren;
};

TEST(VehicleCameraPoliceLights, SwitchWithoutPoliceLightsChangesNothing) {
  CameraScene scene;
  scene.Frames(1);
  scene.Press("e");
  scene.camera.PoliceLightSwitch();
  EXPECT_EQ(scene.camera.PLValue, 0);
}

TEST(VehicleCameraPoliceLights, FirstPressKeepsThemOnAndTheSecondTurnsThemOff) {
  CameraScene scene;
  PoliceCar police(scene);
  scene.Frames(1);
  scene.Press("e");
  EXPECT_EQ(scene.camera.PLValue, 1);
  EXPECT_TRUE(police.lights->activeLight);
  scene.camera.PoliceLightSwitch();
  EXPECT_EQ(scene.camera.PLValue, 0);
  EXPECT_FALSE(police.lights->activeLight);
  // The switch changes the flag at once, but the lights and the siren are checked only after a
  // frame in which PoliceLights can act on it.
  scene.Frames(1);
  EXPECT_FALSE(police.red->enabled());
  EXPECT_FALSE(police.blue->enabled());
  EXPECT_TRUE(police.siren->mute);
}

TEST(PoliceLights, TwelvePhasesAtTimeStepsPerSecondThenDarkAndMuted) {
  CameraScene scene;
  PoliceCar police(scene);
  police.lights->time = 100;  // a phase is shorter than a frame: one phase per frame
  struct Phase {
    bool red, blue;
  };
  // Phases 1..12; 9..12 stay as 8 left them.
  const Phase expected[12] = {{true, false},  {false, false}, {true, false},  {false, false},
                              {false, true},  {false, false}, {false, true},  {false, false},
                              {false, false}, {false, false}, {false, false}, {false, false}};
  // The second round checks the step from phase 12 back to 1, and that the lights left dark by the
  // first round come on again.
  for (int cycle = 0; cycle < 2; ++cycle) {
    for (int phase = 1; phase <= 12; ++phase) {
      scene.world.Frame(kFrame);
      SCOPED_TRACE(phase);
      // Stops the test on a mismatch, because once the phase is out of step every later comparison
      // would be made against the wrong row.
      ASSERT_EQ(police.lights->lightNum, phase);
      EXPECT_EQ(police.red->enabled(), expected[phase - 1].red);
      EXPECT_EQ(police.blue->enabled(), expected[phase - 1].blue);
    }
  }
  EXPECT_TRUE(police.siren->isPlaying());
  EXPECT_FALSE(police.siren->mute);
  const std::vector<std::string>& clips = police.lights->policeAudioClips;
  // Which siren plays is a random pick, so the test asks only that it is one of the four.
  EXPECT_NE(std::find(clips.begin(), clips.end(), police.siren->clip), clips.end());

  police.lights->activeLight = false;
  scene.world.Frame(kFrame);
  scene.world.Frame(kFrame);
  EXPECT_TRUE(police.siren->mute);
  EXPECT_FALSE(police.red->enabled());
  EXPECT_FALSE(police.blue->enabled());
  EXPECT_EQ(police.lights->lightNum, 12) << "the cycle holds while off";
}

// A police car in the race must not reshuffle it: the siren's picks, at the start and at every
// switch-off, come from a sequence of the lights' own, never from the world's.
TEST(PoliceLights, PickingASirenLeavesTheWorldsRandomNumbersAlone) {
  // Two worlds run the same number of frames and differ only in the police lights, so the plain
  // one shows where the random sequence should stand.
  CameraScene plain;
  CameraScene police;
  PoliceCar car(police);
  std::set<std::string> picked;
  for (int i = 0; i < 40; ++i) {
    // On in even rounds and off in odd ones, which gives 20 switch-offs and as many chances for a
    // new siren.
    car.lights->activeLight = i % 2 == 0;
    police.world.Frame(kFrame);
    plain.world.Frame(kFrame);
    picked.insert(car.siren->clip);
  }
  // Each world draws one number. They agree only if both sequences have advanced equally, and the
  // wide range makes a chance match very unlikely.
  EXPECT_EQ(police.world.random().Range(0, 1 << 30), plain.world.random().Range(0, 1 << 30));
  EXPECT_GT(picked.size(), 1u) << "switched off and on, the siren changes";
}

// --- car selector ----------------------------------------------------------------------------

TEST(CarSwitch, HandsCameraAndControlsToTheChosenCarButKeepsTheResetBody) {
  CameraScene scene;
  scene.Frames(1);
  // Starts on the second viewpoint, which the next car does not have. The selector must go back to
  // the follow view, or Switch would point past the end of a list with one entry.
  scene.camera.Switch = 2;
  GameObject& second = scene.world.CreateObject("second");
  second.AddComponent<Rigidbody>().useGravity = false;
  StillCar& secondControl = second.AddComponent<StillCar>();
  GameObject& secondView = scene.world.CreateObject("View", &second);
  secondControl.carSetting.cameraSwitchView = {secondView};
  CarSwitch& selector = scene.world.CreateObject("CarSwitch").AddComponent<CarSwitch>();
  selector.Cars = {scene.car, second};
  selector.MyCamera = scene.cameraObject;
  scene.world.CompleteCreation();
  // The first car starts in control, so the handover has to clear this flag as well as set the
  // other one.
  scene.control.activeControl = true;

  selector.CurrentCarActive(1);
  EXPECT_EQ(scene.camera.target.get(), &second);
  EXPECT_EQ(scene.camera.Switch, 0);
  ASSERT_EQ(scene.camera.cameraSwitchView.size(), 1u);
  EXPECT_EQ(scene.camera.cameraSwitchView[0].get(), &secondView);
  EXPECT_TRUE(secondControl.activeControl);
  EXPECT_FALSE(scene.control.activeControl);
  // Unlike SetTarget, which rebinds the body straight away, the selector changes the target and
  // the viewpoints and leaves the body of the first car in place.
  EXPECT_EQ(scene.camera.myRigidbody.get(), &scene.body) << "only the camera's own set-up binds the body";
  scene.Frames(1);
  EXPECT_EQ(scene.camera.carScript.get(), &secondControl) << "the controller follows the target every frame";
}

// --- reload ----------------------------------------------------------------------------------

TEST(VehicleCameraKeys, RReloadsTheActiveScene) {
  // Uses a bare world, because a reload has to run a registered scene builder again and
  // CameraScene builds its objects directly. The camera here has no display attached.
  WorldWith<PhysicsWorld> world;
  int builds = 0;
  world.scenes().Add(4, "Mountains", [&builds](World& w) {
    ++builds;
    GameObject& car = w.CreateObject("car");
    car.AddComponent<Rigidbody>().useGravity = false;
    car.AddComponent<StillCar>();
    GameObject& cam = w.CreateObject("MainCamera");
    cam.AddComponent<Camera>();
    cam.AddComponent<VehicleCamera>().target = car;
  });
  world.LoadScene(4);
  world.Frame(kFrame);
  world.input().SetKey("r", true);
  world.Frame(kFrame);
  // Released before the next frame, so that the camera of the rebuilt scene does not find the key
  // down and reload once more. The count of 2 is the first load plus exactly one reload.
  world.input().SetKey("r", false);
  world.Frame(kFrame);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(world.activeScene(), 4);
}

}  // namespace
}  // namespace velkaro
