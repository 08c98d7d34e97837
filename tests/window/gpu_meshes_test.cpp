// Meshes reach the GPU once and again only when their version changes (a dent, a skid mark); a
// mesh nobody holds any more is freed. Drawing a scene whose meshes do not change uploads nothing.
#include "platform/gl/gpu_meshes.h"

#include "platform/gl/scene_renderer.h"
#include "platform/render/scene_parts.h"
#include "platform/window/game_window.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

std::shared_ptr<Mesh> Triangle() {
  auto m = std::make_shared<Mesh>();
  m->vertices = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
  m->indices = {0, 1, 2};
  m->RecalculateNormals();
  m->RecalculateBounds();
  return m;
}

class GpuMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    std::string error;
    window = GameWindow::Open({.title = "mesh test", .size = {160, 90}, .vsync = false}, error);
    ASSERT_TRUE(window) << error;
  }
  std::unique_ptr<GameWindow> window;
};

TEST_F(GpuMeshTest, UploadedOnceAndAgainOnlyAfterAChange) {
  GpuMeshes meshes;
  auto mesh = Triangle();
  const GpuMesh* first = meshes.Get(mesh);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->indexCount, 3);
  for (int i = 0; i < 5; ++i) meshes.Get(mesh);
  EXPECT_EQ(meshes.uploads(), 1u);
  mesh->vertices.push_back({1, 1, 0});
  mesh->indices.insert(mesh->indices.end(), {1, 3, 2});
  mesh->MarkChanged();
  EXPECT_EQ(meshes.Get(mesh)->indexCount, 6);
  meshes.Get(mesh);
  EXPECT_EQ(meshes.uploads(), 2u);
  // An empty mesh draws nothing and uploads nothing.
  EXPECT_FALSE(meshes.Get(std::make_shared<Mesh>()));
  EXPECT_EQ(meshes.uploads(), 2u);
}

TEST_F(GpuMeshTest, DrawingAStillSceneUploadsNothingAfterTheFirstFrame) {
  World world;
  GameObject& camera = world.CreateObject("Camera");
  camera.transform().localPosition = {0, 1, -5};
  camera.AddComponent<Camera>();
  auto shared = Triangle();
  for (int i = 0; i < 10; ++i) {
    GameObject& o = world.CreateObject("Part" + std::to_string(i));
    o.transform().localPosition = {static_cast<float>(i) - 5, 0, 0};
    o.AddComponent<MeshFilter>().mesh = i < 5 ? shared : Triangle();
    o.AddComponent<MeshRenderer>().material = std::make_shared<Material>();
  }
  world.CompleteCreation();
  SceneRenderer renderer;
  const DrawStats stats = renderer.Draw(world, window->drawableSize(), 1.0f / 60);
  EXPECT_EQ(renderer.meshes().uploads(), 6u);  // one shared mesh and five of their own
  EXPECT_GE(stats.drawCalls, 10);
  for (int i = 0; i < 10; ++i) renderer.Draw(world, window->drawableSize(), 1.0f / 60);
  EXPECT_EQ(renderer.meshes().uploads(), 6u);
  // A dent in one of the own meshes: that one only.
  world.Find("Part7")->GetComponent<MeshFilter>()->mesh->MarkChanged();
  renderer.Draw(world, window->drawableSize(), 1.0f / 60);
  EXPECT_EQ(renderer.meshes().uploads(), 7u);
}

}  // namespace
}  // namespace velkaro
