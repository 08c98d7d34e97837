// Draws the UI model over the 3D scene with Dear ImGui's draw lists and font atlas (the model stays
// the one game code writes; ImGui only makes the triangles). Root canvases are laid out on a
// screen of the window's size divided by the UI scale, so anchors follow any aspect and a
// 1280 x 720 layout keeps its proportions at any size.
//
// Controls get the looks a player expects: buttons lighten under the pointer and darken while
// pressed, sliders show their fill and handle, switches their knob, list choices a chevron and,
// when opened, their options; a focused text field shows its selection and a blinking caret.
#pragma once

#include <string>

#include "base/handle.h"
#include "base/math.h"
#include "platform/core/world.h"
#include "platform/gl/pictures.h"
#include "platform/gl/scene_renderer.h"
#include "platform/ui/text_editing.h"
#include "platform/ui/widgets.h"

struct ImFont;
struct ImDrawList;
struct ImGuiContext;

namespace velkaro {

class Text;

// Window pixels per reference pixel: the reference layout (1280 x 720) fits the window.
float UiScaleFor(glm::ivec2 windowSize, Vec2 reference = {1280, 720});
// Sets every root canvas's screen to the window's size in reference pixels.
void FitCanvases(World& world, glm::ivec2 windowSize, float uiScale);

class UiPainter {
 public:
  UiPainter();  // needs the window's GL context current
  ~UiPainter();
  UiPainter(const UiPainter&) = delete;
  UiPainter& operator=(const UiPainter&) = delete;

  Pictures& pictures() { return pictures_; }

  // Draws every canvas. `pointer` is the mouse in canvas pixels (y up), for the hover look;
  // `seconds` is wall time, for the caret's blink.
  DrawStats Draw(World& world, glm::ivec2 windowSize, float uiScale, Vec2 pointer, double seconds);

  // A press at a canvas point, offered before the UI routes it: an open list choice takes it (an
  // option picked, or the list closed), and a press on a list choice opens it. True when taken.
  bool TakePress(World& world, Vec2 canvasPoint);
  bool listOpen() const { return static_cast<bool>(openList_.get()); }

  // Text widths in canvas pixels with the fonts the UI is drawn in.
  const TextMeasure& textMeasure() const { return textMeasure_; }

 private:
  struct Frame;
  void DrawElement(Frame& f, GameObject& o);
  void DrawImage(Frame& f, GameObject& o, const Image& image);
  void DrawLabel(Frame& f, GameObject& o, const Text& text);
  void DrawFieldLine(Frame& f, const InputField& field, const Text& text);
  void DrawSlider(Frame& f, GameObject& o, const Slider& slider);
  void DrawToggle(Frame& f, GameObject& o, const Toggle& toggle);
  void DrawDropdownChevron(Frame& f, GameObject& o);
  void DrawOpenList(Frame& f);
  ImFont* FontFor(float pixels, bool bold) const;

  ImGuiContext* context_ = nullptr;
  ImFont* small_ = nullptr;
  ImFont* large_ = nullptr;
  ImFont* bold_ = nullptr;
  Pictures pictures_;
  Handle<Dropdown> openList_;
  float lastScale_ = 1;  // the last frame's UI scale: fonts differ by size
  TextMeasure textMeasure_;
};

}  // namespace velkaro
