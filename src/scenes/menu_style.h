// The look of the menus, in one place: dark translucent panels, one accent colour for the buttons
// that go on, the rich-text yellow for values (right-aligned), and touch targets of at least 48 px
// at the 1280 x 720 reference resolution.
#pragma once

#include <string>
#include <string_view>

#include "base/math.h"
#include "platform/core/world.h"
#include "platform/ui/text.h"
#include "platform/ui/widgets.h"

namespace velkaro::menu {

inline constexpr Vec4 kPanelColor{0.05f, 0.06f, 0.09f, 0.82f};
inline constexpr Vec4 kCardColor{0.10f, 0.11f, 0.15f, 0.90f};
inline constexpr Vec4 kButtonColor{0.17f, 0.19f, 0.25f, 0.95f};
inline constexpr Vec4 kAccentColor{1.0f, 0.62f, 0.10f, 1};
inline constexpr Vec4 kTextColor{0.94f, 0.95f, 0.97f, 1};
inline constexpr Vec4 kDimTextColor{0.66f, 0.69f, 0.75f, 1};
inline constexpr Vec4 kValueColor{1.0f, 0.92f, 0.016f, 1};  // rich text's "yellow"
inline constexpr Vec4 kLockColor{0.02f, 0.02f, 0.03f, 0.72f};

inline constexpr float kButtonHeight = 72;
inline constexpr float kSmallButton = 64;  // square buttons: arrows, paints, back
inline constexpr int kTitleSize = 40;
inline constexpr int kLabelSize = 26;

// Anchors in the parent rect.
inline constexpr Vec2 kCentre{0.5f, 0.5f};
inline constexpr Vec2 kTopLeft{0, 1};
inline constexpr Vec2 kTopRight{1, 1};
inline constexpr Vec2 kBottomLeft{0, 0};
inline constexpr Vec2 kBottomRight{1, 0};
inline constexpr Vec2 kTop{0.5f, 1};
inline constexpr Vec2 kBottom{0.5f, 0};
inline constexpr Vec2 kMidLeft{0, 0.5f};
inline constexpr Vec2 kMidRight{1, 0.5f};

// An element with a dark background picture ("imgBackground") filling it.
GameObject& Panel(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
                  Vec2 anchor = kCentre, Vec4 color = kPanelColor);
// A button in the button colour, or the accent colour for the one that goes on.
Button& MenuButton(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
                   std::string_view label, bool primary = false, Vec2 anchor = kCentre);
// A panel's heading, top left.
Text& Title(World& world, GameObject& panel, std::string_view text);
// A caption, left-aligned, dim.
Text& Caption(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
              std::string_view text);
// A number or value, right-aligned, yellow.
Text& Value(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
            std::string_view text);
// "btnBack", top left of the panel.
Button& BackButton(World& world, GameObject& panel);
// A lock overlay ("objLock") over its parent: a dark cover with a padlock picture.
GameObject& LockOverlay(World& world, GameObject& parent);

// An empty, named place that a later part of the game fills (a button, a panel). It is a plain
// element without pictures or controls, so it draws nothing and takes no clicks while empty.
GameObject& Slot(World& world, std::string name, GameObject* parent, Vec2 position, Vec2 size,
                 Vec2 anchor = kCentre);

}  // namespace velkaro::menu
