// Rich-text markup: what is drawn, in which style, and that bad markup is shown rather than lost.
#include <gtest/gtest.h>

#include "platform/ui/text.h"
#include "ui_test_util.h"

namespace velkaro {
namespace {

// Pins the markup rules of StripRichText, ParseRichText and ParseColor with inputs and their
// expected results, then checks that a Text component builds its runs from its own string, colour
// and richText flag. A tag counts only when it is well formed and has a partner; otherwise its
// characters stay in the text. The first three tests call free functions and need no world, while
// the last builds a Text on the shared canvas fixture.
TEST(RichText, StripKeepsTextAndShowsBadMarkupAsWritten) {
  struct Case {
    const char* markup;
    const char* shown;
  };
  // In "<<b>>x</b>" the first "<" starts no tag and stays, "<b>" pairs with the closing tag, and
  // the second ">" is plain text, which leaves "<>x".
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"<b>Best</b> lap", "Best lap"},
      {"<i>x</i><b>y</b>", "xy"},
      {"<color=red>Lap</color> 2/3", "Lap 2/3"},
      {"<color=\"red\">q</color>", "q"},
      {"<color=#FF8800>x</color>", "x"},
      {"<color=#ff880080>x</color>", "x"},
      {"<size=40>Big</size>", "Big"},
      {"<b><i><size=12><color=cyan>deep</color></size></i></b>", "deep"},
      {"<b>Ω€</b>", "Ω€"},
      // Bad markup: shown as it is written.
      {"<b>never closed", "<b>never closed"},
      {"stray </b> close", "stray </b> close"},
      {"<b>", "<b>"},
      {"</color>", "</color>"},
      {"<u>unknown</u>", "<u>unknown</u>"},
      {"<B>upper</B>", "<B>upper</B>"},
      {"<b >spaced</b>", "<b >spaced</b>"},
      {"<b=1>arg</b>", "<b=1>arg</b>"},
      {"<color>x</color>", "<color>x</color>"},
      {"<color=banana>x</color>", "<color=banana>x</color>"},
      {"<color=#12345>x</color>", "<color=#12345>x</color>"},
      {"<color=#GG0000>x</color>", "<color=#GG0000>x</color>"},
      {"<size=abc>x</size>", "<size=abc>x</size>"},
      {"<size=0>x</size>", "<size=0>x</size>"},
      {"<size=-4>x</size>", "<size=-4>x</size>"},
      {"<size=99999999999>x</size>", "<size=99999999999>x</size>"},
      {"</b=3>", "</b=3>"},
      {"a < b and c > d", "a < b and c > d"},
      {"<", "<"},
      {">", ">"},
      {"<<b>>x</b>", "<>x"},
      {"5 <<b>", "5 <<b>"},
      // A closing tag ends its own kind; open tags left between them are text.
      {"<color=red>a<b>c</color>", "a<b>c"},
      {"<b><i></b></i>", "<i></i>"},
      {"<b>a</b></b>", "a</b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markup);
    EXPECT_EQ(StripRichText(c.markup), c.shown);
  }
}

// Colours nest like a stack: closing the inner colour brings back red, and closing red brings back
// base. The short form {"A", base} leaves the other fields at their defaults, which the later
// checks spell out as bold, italic and size.
TEST(RichText, RunsCarryColourAndStyle) {
  const Vec4 base{0.2f, 0.2f, 0.2f, 1};
  const Vec4 red{1, 0, 0, 1};
  // The alpha byte 80 is hexadecimal, so it is 128 / 255, about 0.502 and not 0.5.
  const Vec4 halfGreen{0, 1, 0, 128 / 255.0f};
  EXPECT_EQ(ParseRichText("A<color=red>B<color=#00FF0080>C</color>D</color>E", base),
            (std::vector<TextRun>{{"A", base}, {"B", red}, {"C", halfGreen}, {"D", red}, {"E", base}}));
  EXPECT_EQ(ParseRichText("<b>x<i>y</i></b><size=30>z</size>", base),
            (std::vector<TextRun>{
                {"x", base, true, false, 0}, {"y", base, true, true, 0}, {"z", base, false, false, 30}}));
  // Text of a tag without a partner is drawn in the style around it, in the same run.
  EXPECT_EQ(ParseRichText("<b>a<u>b</b>", base), (std::vector<TextRun>{{"a<u>b", base, true, false, 0}}));
  // No empty runs, and neighbours of the same style merge.
  EXPECT_EQ(ParseRichText("<b></b>x<i></i>y", base), (std::vector<TextRun>{{"xy", base}}));
  EXPECT_TRUE(ParseRichText("", base).empty());
}

TEST(RichText, ParseColorNamesAndHex) {
  struct Case {
    const char* text;
    std::optional<Vec4> color;
  };
  // Names match in any case but only as a whole, so "red " and "reddish" give nothing. Each pair
  // of hex digits is divided by 255, and six digits leave alpha at 1.
  const Case cases[] = {
      {"white", Vec4{1, 1, 1, 1}},
      {"black", Vec4{0, 0, 0, 1}},
      {"red", Vec4{1, 0, 0, 1}},
      {"Blue", Vec4{0, 0, 1, 1}},
      {"YELLOW", Vec4{1, 1, 0, 1}},
      {"grey", Vec4{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
      {"gray", Vec4{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1}},
      {"cyan", Vec4{0, 1, 1, 1}},
      {"magenta", Vec4{1, 0, 1, 1}},
      {"orange", Vec4{1, 165 / 255.0f, 0, 1}},
      {"#000000", Vec4{0, 0, 0, 1}},
      {"#FFffFF", Vec4{1, 1, 1, 1}},
      {"#10203040", Vec4{16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#1234567", std::nullopt},
      {"#12 456", std::nullopt},
      {"reddish", std::nullopt},
      {"red ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty optional equals only another empty one, so this single check covers accepted and
    // refused text alike.
    EXPECT_EQ(ParseColor(c.text), c.color);
  }
}

class TextComponentTest : public test::UiWorldTest {};

TEST_F(TextComponentTest, RunsFollowRichTextFlagAndColour) {
  Text& t = CreateText(world_, "txt", &canvas_, {0, 0}, {100, 20}, "<b>1</b>st");
  t.color = {0, 0, 1, 1};
  EXPECT_EQ(t.Runs(), (std::vector<TextRun>{{"1", t.color, true, false, 0}, {"st", t.color}}));
  // No frame runs between the change and the next call, so Runs() must go by the flag as it is at
  // that moment.
  t.richText = false;
  EXPECT_EQ(t.Runs(), (std::vector<TextRun>{{"<b>1</b>st", t.color}}));
}

}  // namespace
}  // namespace velkaro
