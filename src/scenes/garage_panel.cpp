/*
 * Builds the garage panel under the canvas and wires it to a VehicleSelector that sits on a
 * separate host object. The selector receives the cars and handles to the labels, gauges, arrows,
 * lock and select button, while a PaintRow shared by the callbacks looks after the paint buttons
 * and their frame. A press first lets the selector or the paint button act and then refreshes the
 * row, because the row reads the car on show and its stored paint afresh. The callbacks keep
 * handles, which they test before use, and a reference to the world, which therefore has to
 * outlive them.
 */
#include "scenes/garage_panel.h"

#include <memory>
#include <string>

#include "content/car_catalogue.h"
#include "garage/menu_navigation.h"
#include "garage/on_show.h"
#include "garage/vehicle_camo_button.h"
#include "garage/vehicle_selector.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "race/vehicle_personalization.h"
#include "scenes/menu_style.h"
#include "vocabulary/profile_keys.h"

namespace velkaro {

namespace {

using namespace menu;

// Buttons repeat every 66 units (56 + 10). In 4 columns, 18 buttons fill four rows and put two in
// a fifth.
constexpr float kPaintSize = 56;
constexpr float kPaintGap = 10;
constexpr int kPaintColumns = 4;

// The scale runs from 0 to 1, so a stat must be given as a fraction of its maximum.
Slider& Gauge(World& world, const char* name, GameObject& card, float y) {
  Slider& gauge = CreateSlider(world, name, &card, {0, y}, {260, 14}, 0, 1);
  gauge.interactable = false;  // it shows, it is not set
  gauge.gameObject().GetComponent<Image>()->color = {0.25f, 0.27f, 0.33f, 1};
  return gauge;
}

// One stat: a caption and its value on one line, the gauge under them.
void Stat(World& world, GameObject& card, const char* caption, const char* value, const char* gauge, float y,
          Handle<Text>& valueOut, Handle<Slider>& gaugeOut) {
  // The caption's object name is built from its text: "Level" gives txtLevel, which stays distinct
  // from the value's txtCarLevel.
  Caption(world, std::string("txt") + caption, &card, {-50, y}, {160, 36}, caption);
  valueOut = Value(world, value, &card, {60, y}, {140, 36}, "");
  gaugeOut = Gauge(world, gauge, card, y - 30);
}

// What the paint row shows for the car on show: its paints' colours, their locks, and a frame on
// the one it wears.
struct PaintRow {
  Handle<VehicleSelector> selector;
  // Each button carries its own paint number in material, so Refresh does not depend on the order
  // here.
  std::vector<Handle<VehicleCamoButton>> buttons;
  Handle<GameObject> frame;

  void Refresh(World& world) const {
    // With no selector or no car on show, def stays null: all the buttons and the frame are then
    // hidden.
    const VehiclePersonalization* car = selector ? selector->CarOnShow() : nullptr;
    const std::vector<CarDefinition>& catalogue = CarCatalogue();
    // The ID is tested for being negative before the cast, since -1 as a size_t would be a huge
    // number.
    const CarDefinition* def = car && car->ID >= 0 && static_cast<size_t>(car->ID) < catalogue.size()
                                   ? &catalogue[car->ID]
                                   : nullptr;
    // A car with no stored paint wears paint 0. Without a car the -1 matches no button, as their
    // numbers start at 0.
    const int worn = car ? world.prefs().GetInt(CarCamoKey(car->ID), 0) : -1;
    for (const Handle<VehicleCamoButton>& b : buttons) {
      if (!b) continue;
      GameObject& o = b->gameObject();
      // The buttons are made once for the largest choice. A car with 8 paints shows buttons 0 to 7
      // and hides 8 to 17.
      const bool exists = def && static_cast<size_t>(b->material) < def->paints.size();
      o.SetActive(exists);
      if (!exists) continue;
      o.GetComponent<Image>()->color = def->paints[static_cast<size_t>(b->material)].color;
      b->RefreshLock();
      if (b->material == worn && frame) {
        // The position can be copied as it is because frame and button have the same parent card.
        frame->GetComponent<RectTransform>()->anchoredPosition =
            o.GetComponent<RectTransform>()->anchoredPosition;
      }
    }
    // A stored paint beyond the car's list, such as 9 of 8 paints, has no visible button, so the
    // frame would be left at its last place; it is hidden instead.
    if (frame) frame->SetActive(def && worn >= 0 && static_cast<size_t>(worn) < def->paints.size());
  }
};

}  // namespace

// Integer division makes the steps: paint 9 gives 1 + 3 / 4 = 1, paint 10 gives 1 + 4 / 4 = 2, and
// the last, 17, gives 1 + 11 / 4 = 3.
int PaintRequiredLevel(int paint) { return paint < 6 ? 0 : 1 + (paint - 6) / 4; }

VehicleSelector& BuildGaragePanel(World& world, GameObject& canvas, GameObject& selectorHost,
                                  const std::vector<GameObject*>& cars, MenuNavigation& navigation) {
  GameObject& panel = CreateUiElement(world, "panelGarage", &canvas, {0, 0}, {1280, 720});
  VehicleSelector& selector = selectorHost.AddComponent<VehicleSelector>();
  // The pointers are dereferenced without a test, so the list must hold no null entry.
  for (GameObject* car : cars) selector.cars.emplace_back(*car);
  const Handle<VehicleSelector> picker(selector);
  const Handle<MenuNavigation> nav(navigation);

  BackButton(world, panel).AddListener([nav] {
    if (nav) nav->ShowHome();
  });
  Text& name = CreateText(world, "txtCarName", &panel, {0, 300}, {700, 64}, "", 48);
  name.color = kTextColor;
  selector.txtCarName = name;

  // The stats, left.
  GameObject& stats = Panel(world, "cardStats", &panel, {170, 0}, {300, 340}, kMidLeft, kCardColor);
  Image& picture = CreateImage(world, "imgCarImage", &stats, {0, 112}, {260, 90});
  picture.raycastTarget = false;
  selector.imgCarImage = picture;
  Stat(world, stats, "Level", "txtCarLevel", "sliderCarLevel", 40, selector.txtCarLevel,
       selector.sliderCarLevel);
  Stat(world, stats, "Power", "txtCarPower", "sliderCarPower", -40, selector.txtCarPower,
       selector.sliderCarPower);
  Stat(world, stats, "Grip", "txtCarStifftness", "sliderCarStifftness", -120, selector.txtCarStifftness,
       selector.sliderCarStifftness);

  // The lock, over the car.
  GameObject& lock = Panel(world, "objLock", &panel, {0, 150}, {240, 150}, kCentre, kLockColor);
  // The lock lies over the car, so neither its background nor its padlock catches presses. Panel
  // must have made the child imgBackground, as the result of Find is used directly.
  lock.transform().Find("imgBackground")->GetComponent<Image>()->raycastTarget = false;
  CreateImage(world, "imgPadlock", &lock, {0, 30}, {56, 56}, "icon_lock").raycastTarget = false;
  Text& lockLevel = CreateText(world, "txtLockLevel", &lock, {0, -36}, {220, 70}, "", 26);
  lockLevel.color = kValueColor;
  selector.objLock = lock;
  selector.txtLockLevel = lockLevel;

  // The paints, right.
  GameObject& paints = Panel(world, "cardPaints", &panel, {-165, 0}, {290, 420}, kMidRight, kCardColor);
  Caption(world, "txtPaint", &paints, {-40, 178}, {180, 36}, "Paint");
  // Shared because the callbacks outlive this function; they also see the buttons added to the row
  // after they were made.
  auto row = std::make_shared<PaintRow>();
  row->selector = picker;
  Image& frame = CreateImage(world, "imgPaintSelected", &paints, {0, 0}, {kPaintSize + 10, kPaintSize + 10});
  frame.color = kAccentColor;
  frame.raycastTarget = false;
  row->frame = frame.gameObject();
  // Centres the columns on the card: -(4 - 1) * 66 / 2 = -99, so they stand at -99, -33, 33 and
  // 99.
  const float left = -(kPaintColumns - 1) * (kPaintSize + kPaintGap) * 0.5f;
  for (int i = 0; i < kPaintButtonCount; ++i) {
    const Vec2 at{left + static_cast<float>(i % kPaintColumns) * (kPaintSize + kPaintGap),
                  128 - static_cast<float>(i / kPaintColumns) * (kPaintSize + kPaintGap)};
    Button& button =
        CreateButton(world, "btnCamo" + std::to_string(i), &paints, at, {kPaintSize, kPaintSize}, "");
    VehicleCamoButton& camo = button.gameObject().AddComponent<VehicleCamoButton>();
    camo.vehicleSelector = picker;
    camo.material = i;
    camo.requredLevel = PaintRequiredLevel(i);
    camo.objLock = LockOverlay(world, button.gameObject());
    const Handle<VehicleCamoButton> ref(camo);
    button.AddListener([ref, row, &world] {
      if (!ref) return;
      ref->SetCamo();
      // The row reads the stored paint again, so the frame moves only if SetCamo stored a new one.
      row->Refresh(world);
    });
    row->buttons.emplace_back(camo);
  }

  // The arrows beside the car, the select button under it.
  MenuButton(world, "btnPrevious", &panel, {-260, 0}, {88, 88}, "<").AddListener([picker, row, &world] {
    if (!picker) return;
    picker->BTNPreviousCar();
    row->Refresh(world);
  });
  MenuButton(world, "btnNext", &panel, {260, 0}, {88, 88}, ">").AddListener([picker, row, &world] {
    if (!picker) return;
    picker->BTNNextCar();
    row->Refresh(world);
  });
  // The arrows were created in one chained expression that kept no reference, so they are found by
  // name; the names must match those above.
  selector.btnPrevious = panel.transform().Find("btnPrevious");
  selector.btnNext = panel.transform().Find("btnNext");
  Button& start =
      MenuButton(world, "btnStart", &panel, {0, 70}, {320, kButtonHeight}, "Select", true, kBottom);
  start.AddListener([picker, nav] {
    // Pressing the button on a locked car does nothing, and the panel stays open.
    if (!picker || picker->CarOnShowLocked()) return;
    picker->SelectCar();
    if (nav) nav->ShowHome();
  });
  selector.btnStart = start.gameObject();

  // Opening the panel shows the paints of the car on show.
  GameObject& opener = world.CreateObject("PaintRowRefresh", &panel);
  opener.AddComponent<OnShow>().action = [row, &world] { row->Refresh(world); };

  // The home button finds this panel by its object name in the list, so leaving it out would make
  // that button do nothing.
  navigation.panels.emplace_back(panel);
  navigation.garagePanel = panel;
  return selector;
}

}  // namespace velkaro
