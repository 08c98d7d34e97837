// What a car is once created: its physics wheels, their settings, the gearbox start state.
#include <string>

#include "base/log.h"
#include "support/car_fixture.h"

namespace velkaro::testing {
namespace {

using CarSetUp = CarTest;

// The wheel settings changed here all differ from one another, so a value copied into the wrong
// physics field fails its check below. They must be set before Spawn, which builds the wheels from
// the definition.
TEST_F(CarSetUp, BuildsFourConfiguredPhysicsWheelsUnderTheCar) {
  CarDefinition def = DefaultCar();
  def.setting.springs = 31000;
  def.setting.dampers = 2100;
  def.setting.stiffness = 2.5f;
  def.wheel.Radius = 0.33f;
  def.wheel.Weight = 700;
  def.wheel.Distance = 0.25f;
  def.wheel.sidewaysFriction.extremumValue = 9100;
  // Turned and away from the origin, the car has different local and world values, so the parent,
  // position and direction checks can't pass by coincidence.
  const Quat facing = Euler(0, 90, 0);
  VehicleControl& car = Spawn(def, StartPose{{10, 0, 20}, facing});
  GameObject& root = car.gameObject();

  EXPECT_EQ(car.myRigidbody.get(), root.GetComponent<Rigidbody>());
  // The order matches the indices of car.wheels: front pair first, then rear. The drive check with
  // i >= 2 relies on it.
  const char* names[4] = {"WheelFR", "WheelFL", "WheelRR", "WheelRL"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    const WheelComponent& w = car.wheels[i];
    ASSERT_TRUE(w.wheel);
    ASSERT_TRUE(w.collider);
    EXPECT_EQ(w.wheel->name, names[i]);
    GameObject& holder = w.collider->gameObject();
    EXPECT_EQ(holder.name, std::string(names[i]) + kWheelColliderSuffix);
    EXPECT_EQ(holder.transform().parent(), &root);
    EXPECT_EQ(holder.layer, kWheelLayer);
    // At the wheel model's world position, with the car's orientation.
    EXPECT_LT(Distance(holder.transform().position(), w.wheel->transform().position()), 1e-4f);
    EXPECT_LT(Angle(holder.transform().forward(), root.transform().forward()), 0.01f);
    // startPos and pos_y are local to the car root, the holder's parent, so they stay valid as the
    // car moves.
    EXPECT_EQ(w.startPos, holder.transform().localPosition);
    EXPECT_EQ(w.pos_y, holder.transform().localPosition.y);
    // RWD default car.
    EXPECT_EQ(w.drive, i >= 2);

    const WheelCollider& c = *w.collider;
    EXPECT_FLOAT_EQ(c.radius, 0.33f);
    EXPECT_FLOAT_EQ(c.mass, 700);
    EXPECT_FLOAT_EQ(c.suspensionDistance, 0.25f);
    EXPECT_FLOAT_EQ(c.suspensionSpring.spring, 31000);
    EXPECT_FLOAT_EQ(c.suspensionSpring.damper, 2100);
    // The asymptote and slip numbers are not among the values set above; of this group only
    // stiffness is, and it goes to both directions.
    EXPECT_FLOAT_EQ(c.forwardFriction.asymptoteValue, 5000);
    EXPECT_FLOAT_EQ(c.forwardFriction.extremumSlip, 2);
    EXPECT_FLOAT_EQ(c.forwardFriction.asymptoteSlip, 20);
    EXPECT_FLOAT_EQ(c.forwardFriction.stiffness, 2.5f);
    EXPECT_FLOAT_EQ(c.sidewaysFriction.asymptoteValue, 7500);
    EXPECT_FLOAT_EQ(c.sidewaysFriction.asymptoteSlip, 2);
    EXPECT_FLOAT_EQ(c.sidewaysFriction.stiffness, 2.5f);
    EXPECT_FLOAT_EQ(c.sidewaysFriction.extremumValue, 9100);  // the template's, never written
  }
  // The score record is bound when the car starts.
  EXPECT_FALSE(car.vehicleScore);
  // Until this first step vehicleScore is empty, so code that runs between Spawn and the first
  // step can't rely on it.
  Step();
  EXPECT_EQ(car.vehicleScore.get(), root.GetComponent<VehicleScore>());
  EXPECT_EQ(Score(car).vehicleControl.get(), &car);
}

TEST_F(CarSetUp, OnlyFrontWheelsSteer) {
  for (float limit : {10.0f, 25.0f, 40.0f}) {
    SCOPED_TRACE(limit);
    CarDefinition def = DefaultCar();
    def.setting.maxSteerAngle = limit;
    // Each pass leaves its car in the same world, so the limit also spreads them out: x is 100,
    // 250 and 400.
    VehicleControl& car = Spawn(def, StartPose{{limit * 10, 0, -600}, IdentityQuat()});
    EXPECT_EQ(car.wheels[kFrontRight].maxSteer, limit);
    EXPECT_EQ(car.wheels[kFrontLeft].maxSteer, limit);
    EXPECT_EQ(car.wheels[kRearRight].maxSteer, 0);
    EXPECT_EQ(car.wheels[kRearLeft].maxSteer, 0);
    Drive(car, 0, 1);
    // 1 / 0.07 is about 14.3, so the 15th step reaches full steer and five are spare.
    Step(20);  // steer reaches 1 at 0.07 per step
    EXPECT_FLOAT_EQ(car.steer, 1);
    EXPECT_NEAR(car.wheels[kFrontRight].collider->steerAngle, limit, 1e-3f);  // at rest: full lock
    EXPECT_EQ(car.wheels[kRearRight].collider->steerAngle, 0);
    EXPECT_EQ(car.wheels[kRearLeft].collider->steerAngle, 0);
  }
}

TEST_F(CarSetUp, GearboxStartsInReverseIndexOrNeutral) {
  // Both gearboxes start at gear index 0, so only NeutralGear tells the automatic's reverse from
  // the manual's neutral.
  struct Case {
    bool automatic;
    bool neutral;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(c.automatic ? "automatic" : "manual");
    CarDefinition def = DefaultCar();
    def.setting.automaticGear = c.automatic;
    VehicleControl& car = Spawn(def, StartPose{{c.automatic ? 50.0f : -50.0f, 0, 0}, IdentityQuat()});
    EXPECT_EQ(car.currentGear, 0);
    EXPECT_EQ(car.NeutralGear, c.neutral);
    // The cabin wheel's rest angles are taken from the model.
    ASSERT_TRUE(car.carSetting.carSteer);
    EXPECT_EQ(car.steerCurAngle, car.carSetting.carSteer->transform().localEulerAngles());
  }
}

TEST_F(CarSetUp, TemplateWithoutWheelNodesIsRefusedNotCrashed) {
  // The capture has to exist before the template is instantiated, or a message logged during
  // creation would be missed.
  LogCapture log(world.log());
  // The template has a body, a collider and the control component, so the missing wheel nodes are
  // what sets it apart from a drivable car.
  world.templates().Add("Wheelless", [](World& w) -> GameObject& {
    GameObject& root = w.CreateObject("Wheelless");
    root.AddComponent<Rigidbody>().mass = 1000;
    root.AddComponent<BoxCollider>().size = {1.8f, 1, 4};
    root.AddComponent<VehicleControl>();
    return root;
  });
  GameObject* root = world.Instantiate("Wheelless", {0, 2, 0}, IdentityQuat());
  ASSERT_NE(root, nullptr);
  VehicleControl* car = root->GetComponent<VehicleControl>();
  // Several steps, not one, show that the refused car also gets through later updates without
  // touching its missing wheels.
  Step(5);
  // The refusal disables the component but leaves the object and its wheel array in place, which
  // is why car can still be read here.
  EXPECT_FALSE(car->enabled());
  EXPECT_TRUE(log.Contains("four wheel nodes"));
  EXPECT_FALSE(car->wheels[0].collider);
}

}  // namespace
}  // namespace velkaro::testing
