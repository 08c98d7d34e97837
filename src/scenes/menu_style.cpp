/*
 * Builds the shared menu elements from the plain UI builders and gives them the sizes and colours
 * of menu_style.h. Each call creates its element under the given parent and returns a reference,
 * so the caller can attach listeners or adjust it. Title, BackButton and LockOverlay read the
 * parent's size once, while building, so the parent needs its final size before they are called.
 */
#include "scenes/menu_style.h"

#include <algorithm>
#include <utility>

#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"

namespace velkaro::menu {

namespace {

// Picture names the renderer draws; an unknown one draws as a plain rectangle of the tint.
constexpr const char* kPadlockPicture = "icon_lock";

// The object must already have a RectTransform, because the pointer is used unchecked.
Vec2 SizeOf(const GameObject& o) { return o.GetComponent<RectTransform>()->size; }

}  // namespace

GameObject& Panel(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size, Vec2 anchor,
                  Vec4 color) {
  GameObject& panel = CreateUiElement(world, std::move(name), parent, position, size, anchor);
  CreateImage(world, "imgBackground", &panel, {0, 0}, size).color = color;
  return panel;
}

Button& MenuButton(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
                   std::string_view label, bool primary, Vec2 anchor) {
  Button& button = CreateButton(world, std::move(name), parent, position, size, label);
  GameObject& o = button.gameObject();
  // CreateButton takes no anchor, so it is set afterwards.
  o.GetComponent<RectTransform>()->anchor = anchor;
  o.GetComponent<Image>()->color = primary ? kAccentColor : kButtonColor;
  if (Text* text = o.transform().Find("Text")->GetComponent<Text>()) {
    text->fontSize = kLabelSize;
    // Dark lettering keeps the label readable on the bright accent colour.
    text->color = primary ? Vec4{0.08f, 0.06f, 0.02f, 1} : kTextColor;
  }
  return button;
}

Text& Title(World& world, GameObject& panel, std::string_view text) {
  const Vec2 size = SizeOf(panel);
  // Sits 48 below the top edge, level with BackButton: in a 900 x 620 panel that is y = 262, with
  // a width of 700.
  Text& title = CreateText(world, "txtTitle", &panel, {0, size.y * 0.5f - 48}, {size.x - 200, 56}, text,
                           kTitleSize, TextAlignment::Center);
  title.color = kTextColor;
  return title;
}

Text& Caption(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
              std::string_view text) {
  Text& t = CreateText(world, std::move(name), parent, position, size, text, kLabelSize, TextAlignment::Left);
  t.color = kDimTextColor;
  return t;
}

Text& Value(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
            std::string_view text) {
  Text& t =
      CreateText(world, std::move(name), parent, position, size, text, kLabelSize, TextAlignment::Right);
  t.color = kValueColor;
  return t;
}

Button& BackButton(World& world, GameObject& panel) {
  const Vec2 size = SizeOf(panel);
  // For a 900 x 620 panel the centre is (-366, 262), which leaves a margin of 16 to both the left
  // and the top edge.
  return MenuButton(world, "btnBack", &panel, {-size.x * 0.5f + 84, size.y * 0.5f - 48}, {136, kSmallButton},
                    "Back");
}

GameObject& LockOverlay(World& world, GameObject& parent) {
  const Vec2 size = SizeOf(parent);
  Image& cover = CreateImage(world, "objLock", &parent, {0, 0}, size);
  cover.color = kLockColor;
  cover.raycastTarget = false;  // a press on a locked button still reaches the button, which ignores it
  // Taking the shorter side keeps the padlock square and inside the parent: 200 x 100 gives 45 x
  // 45.
  const float icon = std::min(size.x, size.y) * 0.45f;
  Image& padlock =
      CreateImage(world, "imgPadlock", &cover.gameObject(), {0, 0}, {icon, icon}, kPadlockPicture);
  padlock.color = kTextColor;
  // The padlock lies over the middle of the cover, so it has to let presses through as well.
  padlock.raycastTarget = false;
  return cover.gameObject();
}

GameObject& Slot(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size, Vec2 anchor) {
  return CreateUiElement(world, std::move(name), parent, position, size, anchor);
}

}  // namespace velkaro::menu
