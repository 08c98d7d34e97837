// The garage panel of the start scene, over the 3D garage: the car picker's labels, sliders, arrows,
// lock and select button, and the paint buttons of the car on show.
//
//   Canvas/panelGarage/{btnBack, txtCarName, btnPrevious, btnNext, btnStart, objLock/txtLockLevel,
//     cardStats/{imgCarImage, txtCarLevel, sliderCarLevel, txtCarPower, sliderCarPower,
//                txtCarStifftness, sliderCarStifftness},
//     cardPaints/{btnCamo0..btnCamo17 (each with objLock), imgPaintSelected}}
#pragma once

#include <vector>

#include "platform/core/world.h"

namespace velkaro {

class MenuNavigation;
class VehicleSelector;

inline constexpr int kPaintButtonCount = 18;

// Car level that unlocks paint `paint`: six free ones, then four per level.
int PaintRequiredLevel(int paint);

// The picker goes on `selectorHost`, an object active from the scene's start, so that it shows the
// stored car (and hides the others) before the panel is ever opened. "btnStart" selects an unlocked
// car and goes home.
VehicleSelector& BuildGaragePanel(World& world, GameObject& canvas, GameObject& selectorHost,
                                  const std::vector<GameObject*>& cars, MenuNavigation& navigation);

}  // namespace velkaro
