// Short-hands for scene builders: an element is an object with a RectTransform, placed by an anchor
// in its parent and an offset from it (pixels, y up).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/world.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro {

// A root object with a Canvas (and a RectTransform the size of the screen).
Canvas& CreateCanvas(World& world, std::string name = "Canvas", Vec2 screenSize = kDefaultScreenSize,
                     int sortOrder = 0);

// The pivot is the centre of the element.
GameObject& CreateUiElement(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition,
                            Vec2 size, Vec2 anchor = {0.5f, 0.5f});

Text& CreateText(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                 std::string_view text, int fontSize = 24, TextAlignment alignment = TextAlignment::Center);

Image& CreateImage(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                   std::string picture = {});

// An Image and a Button, with a child "Text" filling it that shows `label`.
Button& CreateButton(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                     std::string_view label);

// An Image and an InputField, with a child "Text" filling it that shows what is typed.
InputField& CreateInputField(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition,
                             Vec2 size, ContentType contentType = ContentType::Standard);

// An Image (the track) and a Slider over min..max, starting at min.
Slider& CreateSlider(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                     float min, float max, bool wholeNumbers = false);

// An Image and a Dropdown with `options`, with a child "Label" filling it that shows the choice.
Dropdown& CreateDropdown(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size,
                         std::vector<std::string> options);

// An Image and a Toggle, off.
Toggle& CreateToggle(World& world, std::string name, GameObject* parent, Vec2 anchoredPosition, Vec2 size);

}  // namespace velkaro
