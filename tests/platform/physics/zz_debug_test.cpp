/*
 * Prints the path of a box pushed along and into a static wall for 200 single steps, for reading
 * by eye; it asserts nothing. A callback resets the box's velocity while a probe on the same
 * object records contact calls, and the loop prints both.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "physics_fixture.h"
namespace velkaro {
namespace {
using namespace physics_test;
TEST(Debug, Scrape) {
  World world;
  Ground(world);
  StaticBox(world, "wall", Vec3(0, 1, 1.0f), Vec3(40, 2, 1));
  Rigidbody& box = DynamicBox(world, "box", Vec3(-8, 0.5f, 0), Vec3(1), 10);
  Probe& probe = box.gameObject().AddComponent<Probe>();
  box.gameObject().AddComponent<Driver>([&box] {
    box.SetVelocity(Vec3(4, box.velocity().y, 0.5f));
    box.SetAngularVelocity(Vec3(0));
  });
  world.CompleteCreation();
  // Kept outside the loop so a recorded call is visited once.
  size_t seen = 0;
  for (int i = 0; i < 200; ++i) {
    Steps(world, 1);
    Vec3 p = box.transform().position();
    Vec3 e = box.transform().eulerAngles();
    std::string c;
    for (; seen < probe.calls.size(); ++seen)
      if (probe.calls[seen].what != "Stay") c += probe.calls[seen].what + ":" + probe.calls[seen].other + " ";
    if (!c.empty() || i % 20 == 0)
      printf("%d p=(%.3f %.4f %.4f) e=(%.2f %.2f %.2f) vy=%.3f %s\n", i, p.x, p.y, p.z, e.x, e.y, e.z,
             box.velocity().y, c.c_str());
  }
}
}  // namespace
}  // namespace velkaro
