/*
 * Assembles UI objects with their components already attached and hands back a reference to the
 * main one. CreateUiElement makes the object and its RectTransform, and CreateText and CreateImage
 * add their component on top of it. The control builders start from CreateImage, go back to its
 * object and add the control there, so picture and control share one GameObject. Labels are child
 * Text objects made last, once the parent has its size.
 */
#include "platform/ui/ui_builders.h"

#include <utility>

namespace velkaro {
namespace {

// A child "Text" the size of its parent, for a control's label.
Text& AddLabel(World& world, GameObject& parent, std::string_view text) {
  // The parent must already have a RectTransform, as the pointer is used unchecked; the callers
  // here pass objects made by CreateImage, which have one. The size is copied at this moment.
  const Vec2 size = parent.GetComponent<RectTransform>()->size;
  return CreateText(world, "Text", &parent, {0, 0}, size, text);
}

}  // namespace

Canvas& CreateCanvas(World& world, std::string name, Vec2 screenSize, int sortOrder) {
  GameObject& o = world.CreateObject(std::move(name));
  RectTransform& rt = o.AddComponent<RectTransform>();
  rt.size = screenSize;
  // Both sit in the bottom left corner, unlike the centred anchor that other elements get by
  // default.
  rt.anchor = rt.pivot = {0, 0};
  Canvas& canvas = o.AddComponent<Canvas>();
  canvas.screenSize = screenSize;
  canvas.sortOrder = sortOrder;
  return canvas;
}

GameObject& CreateUiElement(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition,
                            Vec2 size, Vec2 anchor) {
  GameObject& o = world.CreateObject(std::move(name), parent);
  RectTransform& rt = o.AddComponent<RectTransform>();
  // The pivot is not set here, so it keeps the component's own default.
  rt.anchor = anchor;
  rt.anchoredPosition = anchoredPosition;
  rt.size = size;
  return o;
}

Text& CreateText(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                 std::string_view text, int fontSize, TextAlignment alignment) {
  Text& t = CreateUiElement(world, std::move(name), parent, anchoredPosition, size).AddComponent<Text>();
  t.fontSize = fontSize;
  t.alignment = alignment;
  t.SetText(text);
  return t;
}

Image& CreateImage(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                   std::string picture) {
  Image& image =
      CreateUiElement(world, std::move(name), parent, anchoredPosition, size).AddComponent<Image>();
  image.picture = std::move(picture);
  return image;
}

Button& CreateButton(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                     std::string_view label) {
  // The Button goes on the same object as the Image, so a hit on the picture finds the control at
  // once, without climbing to a parent.
  GameObject& o = CreateImage(world, std::move(name), parent, anchoredPosition, size).gameObject();
  Button& button = o.AddComponent<Button>();
  AddLabel(world, o, label);
  return button;
}

InputField& CreateInputField(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition,
                             Vec2 size, ContentType contentType) {
  GameObject& o = CreateImage(world, std::move(name), parent, anchoredPosition, size).gameObject();
  InputField& field = o.AddComponent<InputField>();
  field.contentType = contentType;
  // What a player types is shown as typed: "<b>" in a name is not markup.
  AddLabel(world, o, "").richText = false;
  return field;
}

Slider& CreateSlider(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                     float min, float max, bool wholeNumbers) {
  Slider& slider =
      CreateImage(world, std::move(name), parent, anchoredPosition, size).gameObject().AddComponent<Slider>();
  slider.SetRange(min, max);
  slider.SetWholeNumbers(wholeNumbers);
  // The value goes in last, when the range and the rounding are in place: a slider over 10 to 20
  // starts at 10.
  slider.SetValueWithoutNotify(min);
  return slider;
}

Dropdown& CreateDropdown(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                         std::vector<std::string> options) {
  GameObject& o = CreateImage(world, std::move(name), parent, anchoredPosition, size).gameObject();
  Dropdown& dropdown = o.AddComponent<Dropdown>();
  dropdown.options = std::move(options);
  CreateText(world, "Label", &o, {0, 0}, size, "");
  // Runs only after both the options and the "Label" child exist, as it has to show one in the
  // other.
  dropdown.RefreshShownValue();
  return dropdown;
}

// No child is made and no state is set, so the component's default decides how it starts.
Toggle& CreateToggle(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size) {
  return CreateImage(world, std::move(name), parent, anchoredPosition, size)
      .gameObject()
      .AddComponent<Toggle>();
}

}  // namespace velkaro
