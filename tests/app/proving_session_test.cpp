// The proving ground as the drive tool and the handling battery see it: big enough for every car,
// rows that measure what they name, and a drift driver that acts like a person on a keyboard.
#include "app/proving_session.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "app/drift_driver.h"
#include "content/car_catalogue.h"
#include "content/proving_ground.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh.h"
#include "vehicle/vehicle_control.h"
#include "vehicle/vehicle_damage.h"

namespace velkaro {
namespace {

// Each test puts one catalogue car on the proving ground in its own session, sets the inputs or
// moves the body directly, steps frames and then reads the latest row. A row describes the state
// as of the last frame, so any change needs at least one more frame before its effect can be
// checked. Loops count 50 frames to the simulated second.
int CarCount() { return static_cast<int>(CarCatalogue().size()); }

TEST(ProvingGround, EveryCarStaysOnItForAMinuteAndAHalfAtFullThrottle) {
  ASSERT_FALSE(CarCatalogueError().has_value()) << *CarCatalogueError();
  for (int id = 0; id < CarCount(); ++id) {
    SCOPED_TRACE(CarCatalogue()[static_cast<size_t>(id)].name);
    ProvingSession s(id, kStreetTag);
    ASSERT_TRUE(s.ok()) << s.error();
    s.input().SetAnalogAxis("Vertical", 1);
    // Starting from 0 means only a dip below ground level is recorded, however high the car rides.
    float lowest = 0;
    for (int frame = 0; frame < 90 * 50; ++frame) {
      s.Frame();
      lowest = std::min(lowest, s.row().position.y);
    }
    EXPECT_GT(lowest, -0.5f) << "fell off the ground";
    EXPECT_GT(s.row().kmh, 200) << "not at top speed: the run proves less than it claims";
  }
}

TEST(ProvingRows, HeadingSlipAndAccelerationHaveTheSignsOfATurn) {
  ProvingSession s(0, kStreetTag);
  ASSERT_TRUE(s.ok()) << s.error();
  s.input().SetAnalogAxis("Vertical", 0.15f);  // a wheel-speed ceiling: a gentle cruise
  s.Advance(4);
  EXPECT_NEAR(s.row().beta, 0, 1);
  EXPECT_NEAR(s.row().lateralG, 0, 0.05f);
  EXPECT_NEAR(s.row().yawRate, 0, 1);

  // The left turn starts from the right turn without a reset, so the two seconds before sampling
  // also let the car swing over and settle.
  for (float side : {1.0f, -1.0f}) {
    SCOPED_TRACE(side);
    s.input().SetAnalogAxis("Horizontal", 0.5f * side);
    s.Advance(2);
    float heading = s.row().heading, turned = 0, lateral = 0, rate = 0;
    for (int i = 0; i < 50; ++i) {
      s.Frame();
      float step = s.row().heading - heading;
      // Takes the short way round where the heading wraps: from 359 to 1 the raw step is -358,
      // which becomes +2.
      step = step > 180 ? step - 360 : step < -180 ? step + 360 : step;
      turned += step;
      heading = s.row().heading;
      lateral += s.row().lateralG / 50;
      rate += s.row().yawRate / 50;
    }
    // One second of rows: the mean yaw rate is the heading's change in that second.
    EXPECT_NEAR(rate, turned, 0.5f);
    // Multiplying by the side turns a left turn's negative values positive, so one bound checks
    // both directions.
    EXPECT_GT(rate * side, 10);
    EXPECT_GT(lateral * side, 0.2f) << "the acceleration points into the turn";
  }
}

TEST(ProvingRows, SlipIsHeadingMinusTravel) {
  ProvingSession s(0, kStreetTag);
  ASSERT_TRUE(s.ok()) << s.error();
  s.input().SetAnalogAxis("Vertical", 1);
  s.Advance(3);
  // Yaw the body 30° to the right of where it travels: the slip reads +30.
  Rigidbody& body = *s.car().myRigidbody;
  const Vec3 v = body.velocity();
  // The velocity is left alone and only the body turns, which is what creates the slip. Dropping
  // the vertical speed keeps the body level. A single frame follows, so the tyres have little time
  // to pull the two back together.
  body.SetRotation(Euler(0, 30, 0) * LookRotation(Normalized(Vec3(v.x, 0, v.z))));
  s.Frame();
  EXPECT_NEAR(s.row().beta, 30, 2);
}

TEST(ProvingRows, DamageIsTheLargestVertexDisplacement) {
  ProvingSession s(0, kStreetTag);
  ASSERT_TRUE(s.ok()) << s.error();
  s.Frame();
  EXPECT_EQ(s.row().damage, 0);
  MeshFilter* body = nullptr;
  for (MeshFilter* f : [&] {
         std::vector<MeshFilter*> all;
         s.car().gameObject().GetComponentsInChildren(all);
         return all;
       }())
    if (f->gameObject().name == "Body") body = f;
  ASSERT_NE(body, nullptr);
  // The dents go into a copy, so whatever else holds the original mesh keeps its shape.
  auto dented = std::make_shared<Mesh>(*body->mesh);
  dented->vertices[3] += Vec3(0.1f, -0.2f, 0.2f);
  dented->vertices[7] += Vec3(0, 0.05f, 0);
  body->mesh = dented;
  s.Frame();
  // Vertex 3 moved by sqrt(0.01 + 0.04 + 0.04) = 0.3 and vertex 7 by 0.05: the larger counts, not
  // the sum of 0.35.
  EXPECT_NEAR(s.row().damage, 0.3f, 1e-5f);
}

TEST(CarDamage, EveryCarDentsItsBodyWhenItHitsTheWall) {
  for (int id = 0; id < CarCount(); ++id) {
    SCOPED_TRACE(CarCatalogue()[static_cast<size_t>(id)].name);
    ProvingSession s(id, kStreetTag);
    ASSERT_TRUE(s.ok()) << s.error();
    const VehicleDamage* damage = s.car().GetComponent<VehicleDamage>();
    ASSERT_NE(damage, nullptr);
    for (const Handle<MeshFilter>& part : damage->optionalMeshList)
      EXPECT_NE(part->gameObject().name.rfind("Wheel", 0), 0u) << "the wheels are not dented";
    // 30 m from the wall, facing it.
    Rigidbody& body = *s.car().myRigidbody;
    body.SetPosition({-170, 0, -900});
    body.SetRotation(Euler(0, -90, 0));
    s.input().SetAnalogAxis("Vertical", 1);
    // Stops on the first frame with a contact, or after 5 s, so the sound is checked at the moment
    // of the hit.
    for (int i = 0; i < 250 && s.row().collisions == 0; ++i) s.Frame();
    ASSERT_GT(s.row().collisions, 0) << "never reached the wall";
    ASSERT_NE(damage->crashSound.get(), nullptr) << "the hit must be heard";
    EXPECT_TRUE(damage->crashSound->isPlaying());
    s.Advance(0.5);
    EXPECT_GT(s.row().damage, 0.05f);
    // The bound grows with the hits: two collisions allow twice maxMoveDelta. The count is read
    // after the extra half second, so later contacts are included.
    EXPECT_LE(s.row().damage, damage->maxMoveDelta * static_cast<float>(s.row().collisions) + 1e-4f);
  }
}

TEST(DriftDriver, PressesKeysOnlyTenTimesASecond) {
  ProvingSession s(0, kStreetTag);
  ASSERT_TRUE(s.ok()) << s.error();
  KeyboardDriftDriver driver({70, 0.4f, 1});
  int frame = 0, changes = 0, decisionsPast = 0;
  std::array<bool, 4> last{};
  bool pulled = false;
  // The driver sets the keys from the previous frame's row before the frame runs; it returns false
  // once the attempt is over.
  while (driver.Drive(s.row(), s.input())) {
    const Input& in = s.input();
    s.Frame();
    const std::array<bool, 4> now{in.GetKey("up"), in.GetKey("left"), in.GetKey("right"), in.GetKey("space")};
    pulled = pulled || now[3];
    if (now != last) {
      ++changes;
      // Frames count from 0 and a decision falls on 0, 5, 10 and so on, a tenth of a second apart.
      // Keys start as all released, so a press on frame 0 counts as a change.
      EXPECT_EQ(frame % 5, 0) << "a key changed between decisions at frame " << frame;
    }
    last = now;
    ++frame;
    decisionsPast = frame / 5;
    // A driver that never ends its attempt fails here after 60 s instead of hanging the test.
    ASSERT_LT(frame, 50 * 60);
  }
  EXPECT_TRUE(pulled) << "never pulled the handbrake";
  EXPECT_TRUE(driver.outcome().reachedEntry);
  EXPECT_GT(changes, 2);
  EXPECT_GT(decisionsPast, 10);
}

}  // namespace
}  // namespace velkaro
