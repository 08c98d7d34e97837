// The garage's small widgets: paint and avatar locks, the camera orbit, the capitals field and the
// version label.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "garage/garage_camera_rotate.h"
#include "garage/input_field_uper_case.h"
#include "garage/print_game_version_on_screen.h"
#include "garage/ui_avatar_select_button.h"
#include "garage/vehicle_camo_button.h"
#include "garage/widgets/avatars_static.h"
#include "garage_fixture.h"

namespace velkaro::test {
namespace {

// --- paint buttons -----------------------------------------------------------------------------

class PaintButtons : public GarageFixture {
 protected:
  VehicleCamoButton& Paint(int material, int requredLevel) {
    GameObject& button = CreateButton(world, "btnCamo" + std::to_string(material), &world.CreateObject("row"),
                                      {0, 0}, {64, 64}, "")
                             .gameObject();
    button.SetActive(false);  // shown by the test
    VehicleCamoButton& camo = button.AddComponent<VehicleCamoButton>();
    camo.vehicleSelector = selector;
    camo.requredLevel = requredLevel;
    camo.material = material;
    camo.objLock = world.CreateObject("objLock", &button);
    world.CompleteCreation();
    return camo;
  }
  void GivePaints(int car, int count) {
    cars[static_cast<size_t>(car)]->GetComponent<VehiclePersonalization>()->materials.assign(
        static_cast<size_t>(count), std::make_shared<Material>());
  }
};

TEST_F(PaintButtons, LockFollowsTheCarOnShowsLevelEachTimeTheButtonIsShown) {
  struct Case {
    int carPoints;  // of the car on show
    int divisor;    // "CarLevelDevition"
    int requredLevel;
    bool locked;
    const char* comment;
  };
  const Case cases[] = {
      {0, 10000, 0, false, "required level 0 is never locked"},
      {19999, 10000, 2, true, "one point short of level 2"},
      {20000, 10000, 2, false, "exactly level 2"},
      {20000, 20000, 2, true, "the paint lock divides by \"CarLevelDevition\""},
      {900000, 0, 1, true, "a divisor of 0 gives level 0"},
  };
  Build(kThreeCars);
  VehicleCamoButton& camo = Paint(4, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    world.prefs().SetInt(CarLevelKey(0), c.carPoints);
    world.prefs().SetInt(keys::CarLevelDevition, c.divisor);
    camo.requredLevel = c.requredLevel;
    camo.gameObject().SetActive(true);
    EXPECT_EQ(camo.objLock->activeSelf(), c.locked);
    camo.gameObject().SetActive(false);
  }
}

TEST_F(PaintButtons, ALockedPaintIgnoresPressesAndAnOpenOnePaintsTheCarOnShow) {
  world.prefs().SetInt(CarLevelKey(1), 10000);  // car 1 at level 1, car 0 at level 0
  Build(kThreeCars);
  GivePaints(0, 6);
  GivePaints(1, 6);
  VehicleCamoButton& camo = Paint(5, 1);
  camo.gameObject().SetActive(true);
  ASSERT_TRUE(camo.objLock->activeSelf());
  camo.SetCamo();
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(0), -1), -1);

  // The car on show changes while the paints stay on screen: the garage refreshes the locks.
  selector->BTNNextCar();
  EXPECT_TRUE(camo.objLock->activeSelf()) << "shown for the earlier car until refreshed";
  camo.RefreshLock();
  EXPECT_FALSE(camo.objLock->activeSelf());
  camo.SetCamo();
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(1), -1), 5);
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(0), -1), -1);
}

// --- avatar buttons ----------------------------------------------------------------------------

class AvatarButtons : public ::testing::Test {
 protected:
  AvatarButtons() {
    AvatarsStatic& catalogue = world.CreateObject("AvatarsStatic").AddComponent<AvatarsStatic>();
    catalogue.avatars = {"avatar_0", "avatar_1", "avatar_2", "avatar_3"};
    GameObject& canvas = CreateCanvas(world).gameObject();
    button = &CreateButton(world, "btnAvatar", &canvas, {0, 0}, {120, 120}, "").gameObject();
    button->SetActive(false);
    CreateImage(world, "RawImage", button, {0, 0}, {100, 100});
    avatar = &button->AddComponent<UIAvatarSelectButton>();
    avatar->objLock = world.CreateObject("objLock", button);
    world.CompleteCreation();
    world.Frame(kGarageFrame);  // the catalogue registers
  }
  std::string Picture() const { return button->transform().Find("RawImage")->GetComponent<Image>()->picture; }

  World world;
  GameObject* button = nullptr;
  UIAvatarSelectButton* avatar = nullptr;
};

TEST_F(AvatarButtons, PlayerLevelLocksTheAvatarAndOnlyAnOpenOneIsStored) {
  struct Case {
    int playerPoints;
    bool locked;
    const char* comment;
  };
  const Case cases[] = {
      {29999, true, "one point short of level 3"},
      {30000, false, "exactly level 3"},
  };
  avatar->RequiredLevel = 3;
  avatar->avatarID = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    world.prefs().SetInt(keys::PlayerLevel, c.playerPoints);
    button->SetActive(true);
    EXPECT_EQ(avatar->objLock->activeSelf(), c.locked);
    avatar->SetAvatar();
    EXPECT_EQ(world.prefs().GetInt(keys::PlayerAvatar, -1), c.locked ? -1 : 2);
    button->SetActive(false);
  }
}

TEST_F(AvatarButtons, ShowsItsCatalogueAvatarOrThePlaceholder) {
  avatar->avatarID = 3;
  button->SetActive(true);
  world.Frame(kGarageFrame);
  EXPECT_EQ(Picture(), "avatar_3");

  GameObject& other =
      CreateButton(world, "btnAvatar9", &world.CreateObject("row"), {0, 0}, {120, 120}, "").gameObject();
  CreateImage(world, "RawImage", &other, {0, 0}, {100, 100});
  other.AddComponent<UIAvatarSelectButton>().avatarID = 9;
  world.CompleteCreation();
  world.Frame(kGarageFrame);
  EXPECT_EQ(other.transform().Find("RawImage")->GetComponent<Image>()->picture, kPlaceholderPicture);
}

// --- the garage camera orbit -------------------------------------------------------------------

class Orbit : public ::testing::Test {
 protected:
  Orbit() {
    CreateCanvas(world);  // 1280 x 720
    pivot = &world.CreateObject("GaragePivot");
    pivot->transform().SetEulerAngles({10, 30, 0});  // looking 10 degrees down, turned 30
    orbit = &pivot->AddComponent<GarageCameraRotate>();
    orbit->enableRotate = true;
    world.CompleteCreation();
    world.Frame(frame);
  }
  void Touch(TouchPhase phase, float x, float y) {
    world.input().PushTouch(phase, x, y);
    world.Frame(frame);
  }
  float Yaw() const { return pivot->transform().eulerAngles().y; }
  float Pitch() const { return pivot->transform().eulerAngles().x; }

  World world;
  // 60 frames a second against a 50-a-second physics step: some frames have no step.
  float frame = 1.0f / 60;
  GameObject* pivot = nullptr;
  GarageCameraRotate* orbit = nullptr;
};

TEST_F(Orbit, HalfAScreenWidthTurnsNinetyDegreesAndASecondDragContinues) {
  EXPECT_FLOAT_EQ(orbit->xAngle, 30);
  EXPECT_NEAR(orbit->yAngle, -10, 1e-4);

  Touch(TouchPhase::Began, 300, 300);
  Touch(TouchPhase::Moved, 620, 300);  // a quarter of the width
  EXPECT_NEAR(Yaw(), 75, 1e-3);
  Touch(TouchPhase::Moved, 940, 300);  // half the width
  EXPECT_NEAR(Yaw(), 120, 1e-3);
  EXPECT_NEAR(Pitch(), 10, 1e-3) << "a level drag keeps the tilt";
  Touch(TouchPhase::Ended, 940, 300);

  // Released and dragged again from elsewhere: the turn continues from 120, and a drag up of a
  // quarter of the height tilts the camera up by 22.5 degrees.
  Touch(TouchPhase::Began, 100, 100);
  EXPECT_NEAR(Yaw(), 120, 1e-3) << "a new touch alone does not move the camera";
  Touch(TouchPhase::Moved, 420, 280);
  EXPECT_NEAR(Yaw(), 165, 1e-3);
  EXPECT_NEAR(orbit->yAngle, 12.5f, 1e-3);
  EXPECT_NEAR(Pitch(), 360 - 12.5f, 1e-3);
}

TEST_F(Orbit, EveryNewTouchRebasesTheDragWhateverTheFrameRate) {
  // Each begin lands on a different frame of the 60/50 beat, so some land in frames with no
  // physics step; none may make the camera jump.
  float expectedYaw = 30;
  for (int drag = 0; drag < 12; ++drag) {
    const float x = 100.0f + 70.0f * static_cast<float>(drag);
    Touch(TouchPhase::Began, x, 200);
    Touch(TouchPhase::Moved, x + 64, 200);  // 64 px: 9 degrees
    expectedYaw += 9;
    EXPECT_NEAR(orbit->xAngle, expectedYaw, 1e-3) << "drag " << drag;
    Touch(TouchPhase::Ended, x + 64, 200);
    // Five frames a drag: over six drags every begin meets every frame of the six-frame beat.
    world.Frame(frame);
    world.Frame(frame);
  }
}

TEST_F(Orbit, ForbiddenOrbitStillRebasesButDoesNotTurn) {
  orbit->EnableRotate(false);
  Touch(TouchPhase::Began, 0, 0);
  Touch(TouchPhase::Moved, 640, 0);
  EXPECT_NEAR(Yaw(), 30, 1e-3);
  EXPECT_EQ(orbit->FirstPoint, Vec3(0, 0, 0));
  // Allowed in the middle of a drag, the turn counts from where that touch began.
  orbit->EnableRotate(true);
  Touch(TouchPhase::Moved, 320, 0);
  EXPECT_NEAR(Yaw(), 75, 1e-3);
}

// --- capitals and the version -------------------------------------------------------------------

TEST(UpperCaseField, LowerCaseTypedComesOutInCapitalsAndCapitalsAreLeftAlone) {
  World world;
  GameObject& canvas = CreateCanvas(world).gameObject();
  InputField& field = CreateInputField(world, "inputField_Code", &canvas, {0, 0}, {300, 60});
  InputFieldUperCase& upper = field.gameObject().AddComponent<InputFieldUperCase>();
  std::vector<std::string> changes;
  field.onValueChanged.push_back([&](const std::string& text) {
    changes.push_back(text);
    upper.CheckText(field);
  });
  world.CompleteCreation();

  field.SetText("abc7");
  EXPECT_EQ(field.text(), "ABC7");
  EXPECT_EQ(changes, (std::vector<std::string>{"abc7", "ABC7"}));
  changes.clear();
  field.SetText("QWERTY");
  EXPECT_EQ(changes, (std::vector<std::string>{"QWERTY"})) << "a text in capitals is not rewritten";
}

TEST(VersionLabel, ShowsTheBuildsVersion) {
  World world;
  GameObject& canvas = CreateCanvas(world).gameObject();
  Text& label = CreateText(world, "txtVersion", &canvas, {0, 0}, {200, 30}, "");
  label.gameObject().AddComponent<PrintGameVersionOnScreen>().txtVersion = label;
  world.CompleteCreation();
  world.Frame(kGarageFrame);
  EXPECT_EQ(label.text(), VELKARO_VERSION);
  EXPECT_FALSE(label.text().empty());
}

}  // namespace
}  // namespace velkaro::test
