/*
 * Builds the settings screen as six rows, each a caption on the left and a control on the right,
 * and stores every control in the SettingsManager on the panel. Listeners are attached last,
 * because the loop over the dropdowns reads them back from the manager's fields. A change to any
 * control calls SaveSettings, which handles the whole screen rather than a single value. The
 * finished panel joins the navigation's list, which the start scene goes through to hide its
 * panels.
 */
#include "scenes/settings_panel.h"

#include <string>
#include <vector>

#include "garage/menu_navigation.h"
#include "platform/render/render_settings.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "scenes/menu_style.h"
#include "settings/settings_choices.h"
#include "settings/settings_manager.h"
#include "settings/text_by_slider.h"

namespace velkaro {

namespace {

using namespace menu;

constexpr float kRowHeight = 72;
constexpr float kFirstRow = 160;
constexpr Vec2 kControlSize{320, 56};
constexpr float kControlX = 180;  // centre of the controls' column
constexpr int kMinFrameRate = 30;
constexpr int kMaxFrameRate = 120;

// Rows count downwards from 0: row 0 is at y = 160 and row 5 at -200. In the 620 high panel, whose
// bottom edge is at -310, that leaves room for one more row.
float RowY(int row) { return kFirstRow - kRowHeight * static_cast<float>(row); }

void RowCaption(World& world, GameObject& panel, int row, const char* text) {
  // Captions span x -380 to -20 and the controls 20 to 340, leaving 40 between the columns.
  Caption(world, "txtRow" + std::to_string(row), &panel, {-200, RowY(row)}, {360, 48}, text);
}

Dropdown& RowDropdown(World& world, GameObject& panel, int row, const char* name,
                      std::vector<std::string> options) {
  Dropdown& d = CreateDropdown(world, name, &panel, {kControlX, RowY(row)}, kControlSize, std::move(options));
  d.gameObject().GetComponent<Image>()->color = kButtonColor;
  Text* label = d.gameObject().transform().Find("Label")->GetComponent<Text>();
  label->fontSize = kLabelSize;
  label->color = kTextColor;
  return d;
}

std::vector<std::string> RenderScaleOptions() {
  std::vector<std::string> options;
  // Options keep the order of kRenderScalePercents, so a selected index is also an index into that
  // array.
  for (int percent : kRenderScalePercents) options.push_back(std::to_string(percent) + " %");
  return options;
}

}  // namespace

SettingsManager& BuildSettingsPanel(World& world, GameObject& canvas, MenuNavigation& navigation) {
  GameObject& panel = Panel(world, "panelSettings", &canvas, {0, -10}, {900, 620});
  Title(world, panel, "Settings");
  const Handle<MenuNavigation> nav(navigation);
  // The handle is tested because the button's listener may outlive the navigation object.
  BackButton(world, panel).AddListener([nav] {
    if (nav) nav->ShowHome();
  });

  SettingsManager& settings = panel.AddComponent<SettingsManager>();
  settings.renderConfigs.push_back(&world.System<RenderSettings>());

  RowCaption(world, panel, 0, "Quality");
  settings.dropdownGraphics = RowDropdown(world, panel, 0, "dropdownGraphics", QualityLevelNames());
  RowCaption(world, panel, 1, "Render scale");
  settings.dropdownGraphicsRenderScale =
      RowDropdown(world, panel, 1, "dropdownGraphicsRenderScale", RenderScaleOptions());

  RowCaption(world, panel, 2, "Maximum frame rate");
  // Slider and number share the width of one dropdown: the slider covers x 20 to 240 and the
  // number 260 to 340.
  Slider& fps = CreateSlider(world, "sliderMaxFPS", &panel, {kControlX - 50, RowY(2)}, {220, 40},
                             kMinFrameRate, kMaxFrameRate, true);
  fps.gameObject().GetComponent<Image>()->color = kButtonColor;
  settings.sliderMaxFPS = fps;
  Text& fpsValue = Value(world, "txtMaxFPS", &panel, {kControlX + 120, RowY(2)}, {80, 48}, "");
  TextBySlider& fpsLabel = fpsValue.gameObject().AddComponent<TextBySlider>();
  fpsLabel.text = fpsValue;
  fpsLabel.slider = fps;

  RowCaption(world, panel, 3, "Real-time shadows");
  Toggle& shadows =
      CreateToggle(world, "toggleRealtimeShadows", &panel, {kControlX + 112, RowY(3)}, {96, 56});
  shadows.gameObject().GetComponent<Image>()->color = kButtonColor;
  settings.toggleRealtimeShadows = shadows;

  RowCaption(world, panel, 4, "Camera angle");
  settings.dropdownCamera = RowDropdown(world, panel, 4, "dropdownCamera",
                                        {"High (24°)", "Medium (14°)", "Low (12°)", "Lowest (8°)"});
  RowCaption(world, panel, 5, "Controls");
  // The order has to match the vector from BuildControlSchemes: 0 keyboard, 1 touch buttons, 2
  // steering wheel.
  settings.dropdownControls = RowDropdown(world, panel, 5, "dropdownControls",
                                          {std::begin(kControlSchemeNames), std::end(kControlSchemeNames)});

  // Every change stores; the label follows its slider.
  const Handle<SettingsManager> screen(settings);
  const Handle<TextBySlider> label(fpsLabel);
  // Captures only a handle, so each listener can hold its own copy and a change after the manager
  // is gone stores nothing.
  auto save = [screen] {
    if (screen) screen->SaveSettings();
  };
  for (Dropdown* d : {settings.dropdownGraphics.get(), settings.dropdownGraphicsRenderScale.get(),
                      settings.dropdownCamera.get(), settings.dropdownControls.get()})
    d->AddListener([save](int) { save(); });
  fps.AddListener([save, label](float) {
    // The number is refreshed before saving and under its own check, so it follows the slider even
    // without a manager.
    if (label) label->UpdateValue();
    save();
  });
  shadows.AddListener([save](bool) { save(); });

  navigation.panels.emplace_back(panel);
  return settings;
}

}  // namespace velkaro
