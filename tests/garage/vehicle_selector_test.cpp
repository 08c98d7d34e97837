// The garage's car picker: arrows, level locks, the numbers it shows and what it stores.
#include "garage/vehicle_selector.h"

#include <gtest/gtest.h>

#include <string>

#include "garage_fixture.h"

namespace velkaro::test {
namespace {

using Picker = GarageFixture;

// One garage size and stored choice, with the car and arrows expected on the first frame.
struct ArrowCase {
  const char* name;
  size_t garageSize;
  int stored;  // "SelectedCar" before the garage starts
  int shown;   // the car on show
  bool previous, next;
};

// GarageFixture already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class Arrows : public GarageFixture, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(Arrows, ShowWhereThereIsACarToGoTo) {
  const ArrowCase& c = GetParam();
  // Has to be stored before Build, which runs the first frame, when the picker starts and takes up
  // the stored car.
  world.prefs().SetInt(keys::SelectedCar, c.stored);
  Build({kThreeCars.begin(), kThreeCars.begin() + static_cast<long>(c.garageSize)});
  EXPECT_EQ(selector->selectedCar, c.shown);
  EXPECT_EQ(CarsShown(), 1);
  EXPECT_TRUE(cars[static_cast<size_t>(c.shown)]->activeSelf());
  EXPECT_EQ(Shown(selector->btnPrevious), c.previous);
  EXPECT_EQ(Shown(selector->btnNext), c.next);
}

// A stored index outside the list falls back to car 0 and is not clamped: 7 in a garage of three
// shows car 0, not car 2. A single car counts as the first one, so its next arrow is shown with
// nowhere to go.
INSTANTIATE_TEST_SUITE_P(Garage, Arrows,
                         ::testing::Values(ArrowCase{"FirstCarOnlyNext", 3, 0, 0, false, true},
                                           ArrowCase{"MiddleCarBoth", 3, 1, 1, true, true},
                                           ArrowCase{"LastCarOnlyPrevious", 3, 2, 2, true, false},
                                           ArrowCase{"SingleCarIsTheFirstNextShows", 1, 0, 0, false, true},
                                           ArrowCase{"StoredBeyondTheListShowsCarZero", 3, 7, 0, false, true},
                                           ArrowCase{"StoredNegativeShowsCarZero", 3, -1, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Picker, ArrowsNeverMovePastEitherEnd) {
  Build(kThreeCars);
  selector->BTNPreviousCar();
  EXPECT_EQ(selector->selectedCar, 0);
  // Two presses reach car 2 and the other two must change nothing. Cars that need a level can
  // still be looked at, since locks do not stop the arrows.
  for (int i = 0; i < 4; ++i) selector->BTNNextCar();
  EXPECT_EQ(selector->selectedCar, 2);
  EXPECT_EQ(CarsShown(), 1);
  EXPECT_TRUE(cars[2]->activeSelf());
  EXPECT_EQ(selector->txtCarName->text(), "Halcyon GT");
  EXPECT_EQ(selector->imgCarImage->picture, "car_Halcyon");
}

TEST_F(Picker, ASingleCarsNextArrowChangesNothing) {
  Build({kThreeCars[0]});
  selector->BTNNextCar();
  EXPECT_EQ(selector->selectedCar, 0);
  EXPECT_TRUE(Shown(selector->btnNext));
  EXPECT_TRUE(cars[0]->activeSelf());
}

TEST_F(Picker, PlayerLevelLocksACarAtItsRequiredLevel) {
  struct Case {
    int playerPoints;
    bool locked;
    const char* comment;
  };
  // The level is the points divided by 10000 and rounded down, so 49999 gives level 4 and the car
  // stays locked.
  const Case cases[] = {
      {49999, true, "one point short of 5 x 10000"},
      {50000, false, "exactly level 5"},
      {0, true, "a new player"},
  };
  Build(kThreeCars);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comment);
    world.prefs().SetInt(keys::PlayerLevel, c.playerPoints);
    selector->selectedCar = 1;  // the car that needs level 5
    // Writing the points or selectedCar directly updates nothing on screen; SetCars redraws the
    // picker from them.
    selector->SetCars();
    EXPECT_EQ(Shown(selector->objLock), c.locked);
    EXPECT_EQ(Shown(selector->btnStart), !c.locked);
    EXPECT_EQ(selector->CarOnShowLocked(), c.locked);
    if (c.locked) {
      EXPECT_EQ(selector->txtLockLevel->text(), "Level\n5");
    }
  }
  // The free car is never locked.
  world.prefs().SetInt(keys::PlayerLevel, 0);
  // The arrow refreshes the lock by itself, so no SetCars call is needed. Car 0 requires level 0,
  // which a player without points has.
  selector->BTNPreviousCar();
  EXPECT_FALSE(Shown(selector->objLock));
  EXPECT_TRUE(Shown(selector->btnStart));
}

TEST_F(Picker, LevelPowerAndGripFromTheCarsOwnPoints) {
  // Car 1: base 120, max 150; a quarter level (2500 points) is one power step.
  world.prefs().SetInt(CarLevelKey(1), 23456);
  // That is 160 power steps on a base of 70, far above this car's maximum of 100. It is also
  // exactly level 40, so nothing is left over for the level bar.
  world.prefs().SetInt(CarLevelKey(2), 400000);
  Build(kThreeCars);
  selector->BTNNextCar();
  // 23456 points are two full levels of 10000, and the bar shows the 3456 left over towards the
  // third.
  EXPECT_EQ(selector->txtCarLevel->text(), "2");
  EXPECT_EQ(selector->sliderCarLevel->value(), 3456.0f);
  EXPECT_EQ(selector->sliderCarLevel->maxValue(), 10000.0f);
  EXPECT_EQ(selector->txtCarPower->text(), "129");  // 120 + 23456 / 2500
  EXPECT_EQ(selector->sliderCarPower->value(), 129.0f);
  EXPECT_EQ(selector->sliderCarPower->maxValue(), 150.0f);
  EXPECT_EQ(selector->txtCarStifftness->text(), "3.4");
  EXPECT_EQ(selector->sliderCarStifftness->value(), 3.4f);
  EXPECT_EQ(selector->sliderCarStifftness->maxValue(), 6.0f);

  // Car 2 has passed its maximum: "MAX" and a full bar.
  selector->BTNNextCar();
  EXPECT_EQ(selector->txtCarPower->text(), "MAX");
  EXPECT_EQ(selector->sliderCarPower->value(), selector->sliderCarPower->maxValue());
  EXPECT_EQ(selector->txtCarLevel->text(), "40");
  EXPECT_EQ(selector->sliderCarLevel->value(), 0.0f);

  // A power between whole numbers shows as a plain decimal.
  cars[2]->GetComponent<VehicleControl>()->carSetting.carPower = 87.5f;
  // SetCars reads the power from the car's control and does not work it out again from the points.
  // 87.5 is below the maximum of 100, so the number replaces "MAX".
  selector->SetCars();
  EXPECT_EQ(selector->txtCarPower->text(), "87.5");
}

TEST_F(Picker, SelectCarStoresTheCarOnShowButNeverALockedOne) {
  world.prefs().SetInt(keys::PlayerLevel, 50000);  // level 5: cars 0 and 1, not 2
  Build(kThreeCars);
  selector->BTNNextCar();
  selector->SelectCar();
  PrefsStore& prefs = world.prefs();
  // The fixture gives each car an ID equal to its index, so both keys hold 1. The stored name is
  // the object's, "Tundra", not the displayed "Tundra GT".
  EXPECT_EQ(prefs.GetInt(keys::SelectedCar, -1), 1);
  EXPECT_EQ(prefs.GetInt(keys::SelectedCarID, -1), 1);
  EXPECT_EQ(prefs.GetString(keys::SelectedCarName), "Tundra");

  selector->BTNNextCar();
  // Makes sure car 2 really is locked, as otherwise the refusal below would not be tested.
  ASSERT_TRUE(selector->CarOnShowLocked());
  selector->SelectCar();
  EXPECT_EQ(prefs.GetInt(keys::SelectedCar, -1), 1) << "the locked car is refused";
  EXPECT_EQ(prefs.GetString(keys::SelectedCarName), "Tundra");
  EXPECT_TRUE(log.Contains("needs level 10"));
}

TEST_F(Picker, BrowsingStoresNothingUntilSelected) {
  world.prefs().SetInt(keys::SelectedCar, 1);
  world.prefs().SetInt(keys::PlayerLevel, 50000);
  Build(kThreeCars);
  selector->BTNPreviousCar();
  EXPECT_EQ(world.prefs().GetInt(keys::SelectedCar, -1), 1);
}

TEST_F(Picker, APaintGoesToTheCarOnShow) {
  Build(kThreeCars);
  selector->BTNNextCar();
  // The stand-in cars have no paints: the choice is refused and nothing stored.
  selector->SetActiveCarsCamo(3);
  // The -1 is the fallback passed to GetInt, so getting it back means that no paint was stored.
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(1), -1), -1);
  auto paint = std::make_shared<Material>();
  // Five entries make index 3 valid; they can share one material because only the stored index is
  // checked.
  cars[1]->GetComponent<VehiclePersonalization>()->materials.assign(5, paint);
  selector->SetActiveCarsCamo(3);
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(1), -1), 3);
  EXPECT_EQ(world.prefs().GetInt(CarCamoKey(0), -1), -1);
}

TEST_F(Picker, AnEmptyGarageShowsNothingAndStoresNothing) {
  // With no cars there is nothing at index 0, so the arrow and the selection must both return
  // without touching the list, and selectedCar stays 0.
  Build({});
  selector->BTNNextCar();
  selector->SelectCar();
  EXPECT_EQ(selector->selectedCar, 0);
  EXPECT_EQ(world.prefs().GetInt(keys::SelectedCar, -1), -1);
}

}  // namespace
}  // namespace velkaro::test
