#include "app/car_icons.h"

#include "app/engine_setup.h"
#include "content/car_builder.h"
#include "content/car_catalogue.h"
#include "platform/core/world.h"
#include "platform/gl/pictures.h"
#include "platform/gl/scene_renderer.h"
#include "platform/render/scene_parts.h"

namespace velkaro {

void RenderCarIcons(SceneRenderer& renderer, Pictures& pictures, glm::ivec2 size) {
  for (const CarDefinition& car : CarCatalogue()) {
    // A studio of its own for each car: nothing of the game's world is touched.
    World studio;
    InstallHeadlessEngine(studio);
    GameObject& root = BuildCar(studio, car);
    GameObject& sun = studio.CreateObject("Sun");
    sun.transform().SetEulerAngles({35, 140, 0});
    Light& light = sun.AddComponent<Light>();
    light.type = LightType::Directional;
    light.intensity = 1.1f;
    // Framed by the car's size: the longest side fills about four fifths of the width.
    const float reach = std::max(car.length, car.width * 2.0f) * 0.5f + 0.4f;
    const float fov = 26;
    const float aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
    const float distance = reach / (std::tan(glm::radians(fov) * 0.5f) * aspect) * 1.15f;
    GameObject& pivot = studio.CreateObject("Pivot");
    pivot.transform().SetPositionAndRotation({0, car.height * 0.45f, 0}, Euler(14, 215, 0));
    GameObject& eye = studio.CreateObject("Camera", &pivot);
    eye.transform().localPosition = {0, 0, -distance};
    Camera& camera = eye.AddComponent<Camera>();
    camera.fieldOfView = fov;
    camera.nearClip = 0.1f;
    camera.farClip = 100;
    camera.drawSky = false;
    camera.clearColor = {0.55f, 0.6f, 0.68f, 0};
    studio.CompleteCreation();
    (void)root;
    pictures.Add("car_" + car.templateName, renderer.Capture(studio, size));
  }
}

}  // namespace velkaro
