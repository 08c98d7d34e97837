// A small UI layout drawn by the UI painter and compared with a checked-in reference picture
// within a tolerance: rich text in two colours, a slider, a switch, a list choice, a masked
// password field and a focused text field with a word selected and the caret after it.
// VELKARO_UPDATE_REFERENCE=1 writes the reference instead (look at it before checking it in).
#include <cstdlib>

#include "platform/gl/png_file.h"
#include "platform/gl/scene_renderer.h"
#include "platform/gl/ui_painter.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "platform/window/game_window.h"
#include "window_fixture.h"

namespace velkaro {
namespace {

using namespace velkaro::testing;

std::filesystem::path Reference() {
  const char* dir = std::getenv("VELKARO_WINDOW_REFERENCE");
  return std::filesystem::path(dir ? dir : "tests/window/reference") / "ui_layout.png";
}

void BuildLayout(World& world) {
  Canvas& canvas = CreateCanvas(world);
  GameObject& root = canvas.gameObject();
  CreateImage(world, "panel", &root, {0, 0}, {1000, 600}).color = {0.05f, 0.06f, 0.09f, 0.9f};
  CreateText(world, "title", &root, {0, 220}, {900, 80}, "Speed <color=yellow>120</color> km/h", 56);
  CreateText(world, "note", &root, {-250, 120}, {400, 60}, "<b>Bold</b> and <color=#44ccff>blue</color>", 32,
             TextAlignment::Left);
  Slider& slider = CreateSlider(world, "slider", &root, {0, 20}, {600, 60}, 0, 100);
  slider.SetValueWithoutNotify(30);
  slider.gameObject().GetComponent<Image>()->color = {0.2f, 0.22f, 0.28f, 1};
  Toggle& toggle = CreateToggle(world, "toggle", &root, {-300, -90}, {120, 60});
  toggle.SetIsOnWithoutNotify(true);
  toggle.gameObject().GetComponent<Image>()->color = {0, 0, 0, 0};
  Dropdown& list = CreateDropdown(world, "list", &root, {150, -90}, {360, 64}, {"Low", "Medium", "High"});
  list.SetValueWithoutNotify(2);
  list.RefreshShownValue();
  list.gameObject().GetComponent<Image>()->color = {0.17f, 0.19f, 0.25f, 1};
  InputField& password =
      CreateInputField(world, "password", &root, {0, -200}, {500, 70}, ContentType::Password);
  password.gameObject().GetComponent<Image>()->color = {0.12f, 0.13f, 0.17f, 1};
  password.SetText("secret");
  InputField& name = CreateInputField(world, "name", &root, {0, -272}, {500, 44});
  name.gameObject().GetComponent<Image>()->color = {0.12f, 0.13f, 0.17f, 1};
  name.SetText("Drift King");
  world.CompleteCreation();
  world.System<UiSystem>().Focus(&name);
  SelectWordAt(name, 7);
}

TEST(UiReference, TheSmallLayoutMatchesItsReference) {
  if (UseFixtureDisplay().empty() && !std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
  std::string error;
  auto window = GameWindow::Open({.title = "ui test", .size = {640, 360}, .vsync = false}, error);
  ASSERT_TRUE(window) << error;
  const glm::ivec2 size = window->drawableSize();
  ASSERT_EQ(size, glm::ivec2(640, 360));

  World world;
  world.AddSystem<UiSystem>();
  BuildLayout(world);
  SceneRenderer scene;
  UiPainter painter;
  const float scale = UiScaleFor(size);
  FitCanvases(world, size, scale);
  world.Frame(1.0f / 60);
  scene.Draw(world, size, 0);  // no camera: clears the window
  painter.Draw(world, size, scale, {-100, -100}, 0.0);
  const Picture shot = ReadWindowPixels(size);

  const auto thisRun = TempFolder("ui") / "ui_layout.png";
  const auto problem = WritePng(thisRun, shot);
  ASSERT_FALSE(problem) << *problem;
  // Not trivially right: the rich text's yellow, the password's stars and no letters of it.
  auto yellow = [](Vec3 c) { return c.x > 0.8f && c.y > 0.75f && c.z < 0.3f; };
  EXPECT_GT(ShareOf(shot, 0.45f, 0.12f, 0.65f, 0.24f, yellow), 0.02f);
  auto bright = [](Vec3 c) { return c.x > 0.8f && c.y > 0.8f && c.z > 0.8f; };
  EXPECT_GT(ShareOf(shot, 0.45f, 0.74f, 0.55f, 0.82f, bright), 0.005f);
  // The selection's orange behind "King" (the right half of the centred text), none over "Drift".
  auto orange = [](Vec3 c) { return c.x > 0.4f && c.x - c.z > 0.25f && c.y < c.x; };
  EXPECT_GT(ShareOf(shot, 0.51f, 0.87f, 0.53f, 0.89f, orange), 0.5f);
  EXPECT_EQ(ShareOf(shot, 0.46f, 0.87f, 0.49f, 0.89f, orange), 0.0f);

  if (std::getenv("VELKARO_UPDATE_REFERENCE")) {
    const auto problem = WritePng(Reference(), shot);
    ASSERT_FALSE(problem) << *problem;
    GTEST_SKIP() << "reference written to " << Reference();
  }
  Picture reference;
  ASSERT_FALSE(ReadPng(Reference(), reference)) << "no reference picture at " << Reference();
  ASSERT_EQ(reference.width, shot.width);
  ASSERT_EQ(reference.height, shot.height);
  // Font rasterisers and GL drivers differ in their last bits: close on average, and only a few
  // pixels far off (an element moved or missing changes thousands).
  EXPECT_LT(MeanDifference(shot, reference, 0, 0, 1, 1), 0.01f);
  int far = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (glm::length(PixelAt(shot, x, y) - PixelAt(reference, x, y)) > 0.35f) ++far;
  EXPECT_LT(far, shot.width * shot.height / 200) << far << " pixels differ a lot";
  if (HasFailure()) ADD_FAILURE() << "this run's picture: " << thisRun;
}

}  // namespace
}  // namespace velkaro
