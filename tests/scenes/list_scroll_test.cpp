// The feedback list's scrolling: whole rows only inside the viewport, the newest in view as the
// list grows, older and newer a row at a time within the list's ends.
#include "scenes/list_scroll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_builders.h"
#include "platform/ui/ui_system.h"
#include "support/world_with.h"

namespace velkaro {
namespace {

class ListScrollTest : public ::testing::Test {
 protected:
  ListScrollTest() {
    GameObject& canvas = CreateCanvas(world).gameObject();
    GameObject& viewport = CreateUiElement(world, "viewport", &canvas, {0, 0}, {800, 330});
    viewport.GetComponent<RectTransform>()->pivot = {0.5f, 1};
    GameObject& l = CreateUiElement(world, "list", &viewport, {0, 0}, {800, 0}, {0.5f, 1});
    l.GetComponent<RectTransform>()->pivot = {0.5f, 1};
    scroll = &viewport.AddComponent<ListScroll>();
    scroll->viewport = viewport;
    scroll->list = l;
    list = &l;
  }
  // Rows as the feedback redraw places them: 150 apart from -80, 136 tall, a text in each.
  void Rows(int count) {
    for (GameObject* old : list->transform().children()) world.Destroy(*old);
    for (int i = 0; i < count; ++i) {
      Image& row = CreateImage(world, "row", list, {0, -80 - 150.0f * i}, {780, 136});
      row.gameObject().GetComponent<RectTransform>()->anchor = {0.5f, 1};
      CreateText(world, "MSG", &row.gameObject(), {0, 0}, {700, 60}, std::to_string(i));
    }
    list->GetComponent<RectTransform>()->size.y = 150.0f * count;
    world.Frame(1.0f / 60);
  }
  // Which rows draw, as a string of 0 and 1 (the row and its text agree).
  std::string Drawn() {
    world.Frame(1.0f / 60);
    std::string drawn;
    for (GameObject* row : list->transform().children()) {
      if (row->isBeingDestroyed()) continue;
      const bool image = row->GetComponent<Image>()->enabled();
      EXPECT_EQ(row->transform().children()[0]->GetComponent<Text>()->enabled(), image);
      drawn += image ? '1' : '0';
    }
    return drawn;
  }

  WorldWith<UiSystem> world;
  ListScroll* scroll = nullptr;
  GameObject* list = nullptr;
};

TEST_F(ListScrollTest, WholeRowsInsideTheViewportNewestFirstOlderAndNewerWithinTheEnds) {
  Rows(2);
  EXPECT_EQ(Drawn(), "11") << "a short list stays at its top";
  EXPECT_EQ(scroll->offset(), 0);
  Rows(4);
  EXPECT_EQ(Drawn(), "0011") << "the newest rows in view";
  struct Step {
    bool older;  // else newer
    const char* drawn;
  };
  const Step steps[] = {
      {true, "0110"}, {true, "1100"}, {true, "1100"}, {false, "0110"}, {false, "0011"}, {false, "0011"},
  };
  for (const Step& s : steps) {
    if (s.older)
      scroll->Older();
    else
      scroll->Newer();
    EXPECT_EQ(Drawn(), s.drawn);
  }
  // Scrolled back, a new message does not pull the list away from what the player reads.
  scroll->Older();
  scroll->Older();
  Rows(5);
  EXPECT_EQ(Drawn(), "11000");
  // Back at the end, the next one comes into view.
  scroll->Newer();
  scroll->Newer();
  scroll->Newer();
  EXPECT_EQ(Drawn(), "00011");
  Rows(6);
  EXPECT_EQ(Drawn(), "000011");
  Rows(0);
  EXPECT_EQ(Drawn(), "");
  EXPECT_EQ(scroll->offset(), 0);
}

}  // namespace
}  // namespace velkaro
