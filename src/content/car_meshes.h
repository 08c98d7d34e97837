// Procedural car meshes: a body fine enough to dent (a few thousand vertices), wheels and boxes.
#pragma once

#include <memory>
#include <string>

#include "content/car_catalogue.h"
#include "platform/render/mesh.h"

namespace velkaro {

// The car's body shell, car-local (origin on the ground under the middle, z forward), shaped by
// the definition's style and dimensions. Outward-facing triangles, normals and bounds computed.
std::shared_ptr<Mesh> BuildCarBodyMesh(const CarDefinition& car);
// A wheel: a closed cylinder about the x axis, centred on the origin.
std::shared_ptr<Mesh> BuildWheelMesh(float radius, float width);
// A plain material (no texture).
std::shared_ptr<const Material> MakeMaterial(std::string name, Vec4 color, float metallic = 0,
                                             float smoothness = 0.5f);
// An axis-aligned box centred on the origin.
std::shared_ptr<Mesh> BuildBoxMesh(Vec3 size, const char* name);

}  // namespace velkaro
