// Editing in a text field: caret moves, selections, typing over them, the clipboard (never for a
// password), word choice, and where a pointer puts the caret. States are written as the text with
// '|' at the caret and '[' at the other end of the selection: "dr[if|t" has "if" selected.
#include "platform/ui/text_editing.h"

#include <gtest/gtest.h>

#include <string>

#include "ui_test_util.h"

namespace velkaro {
namespace {

using test::UiWorldTest;

struct State {
  std::string text;
  size_t caret = 0, anchor = 0;
};

State Parse(std::string_view marked) {
  State s;
  bool anchored = false;
  for (char c : marked) {
    if (c == '|') {
      s.caret = CodePointCount(s.text);
    } else if (c == '[') {
      s.anchor = CodePointCount(s.text);
      anchored = true;
    } else {
      s.text += c;
    }
  }
  if (!anchored) s.anchor = s.caret;
  return s;
}

std::string Marked(const InputField& f) {
  std::string out;
  const std::string& t = f.text();
  const size_t n = CodePointCount(t);
  for (size_t i = 0; i <= n; ++i) {
    if (f.hasSelection() && i == f.selectionAnchor()) out += '[';
    if (i == f.caretPosition()) out += '|';
    if (i < n) out += t.substr(CodePointOffset(t, i), CodePointOffset(t, i + 1) - CodePointOffset(t, i));
  }
  return out;
}

class TextEditingTest : public UiWorldTest {
 protected:
  InputField& Field(std::string_view marked, ContentType type = ContentType::Standard, int limit = 0) {
    InputField& f =
        CreateInputField(world_, "field" + std::to_string(++fields_), &canvas_, {0, 0}, {300, 40}, type);
    f.characterLimit = limit;
    const State s = Parse(marked);
    f.SetText(s.text);
    f.Select(s.anchor, s.caret);
    return f;
  }
  Clipboard Board(std::string& content) {
    return {[&content] { return content; }, [&content](const std::string& s) { content = s; }};
  }
  int fields_ = 0;
};

TEST(TextEditingUtf8, CountsAndOffsetsByCharacters) {
  EXPECT_EQ(CodePointCount("Ωmé"), 3u);
  EXPECT_EQ(CodePointOffset("Ωmé", 1), 2u);
  EXPECT_EQ(CodePointOffset("Ωmé", 3), 5u);
  EXPECT_EQ(CodePointOffset("Ωmé", 9), 5u);
  EXPECT_EQ(FilterFieldText("Ωmega", ContentType::Standard, 2), "Ωm");
}

TEST_F(TextEditingTest, KeysMoveSelectAndDelete) {
  using C = EditCommand;
  struct Case {
    const char* before;
    C command;
    bool shift, ctrl;
    const char* after;
    ContentType type = ContentType::Standard;
  };
  const Case cases[] = {
      {"ab|c", C::Left, false, false, "a|bc"},
      {"|abc", C::Left, false, false, "|abc"},
      {"a[bc|", C::Left, false, false, "a|bc"},  // a selection collapses to its start
      {"a|bc[", C::Right, false, false, "abc|"},
      {"ab|c", C::Left, true, false, "a|b[c"},
      {"a|bc", C::Right, true, false, "a[b|c"},
      {"a[b|c", C::Left, true, false, "a|bc"},  // shrinking back to nothing
      {"ab|c", C::Home, true, false, "|ab[c"},
      {"a|bc", C::End, true, false, "a[bc|"},
      {"a[b|c", C::End, false, false, "abc|"},
      {"Ωm|ega", C::Left, false, false, "Ω|mega"},
      {"drift king|", C::Left, false, true, "drift |king"},
      {"drift |king", C::Left, false, true, "|drift king"},
      {"|drift king", C::Right, false, true, "drift |king"},
      {"a.b|", C::Left, false, true, "a.|b"},
      {"drift king|", C::Left, true, true, "drift |king["},
      {"pass wd|", C::Left, false, true, "|pass wd", ContentType::Password},  // hidden words: to the end
      {"ab|c", C::Backspace, false, false, "a|c"},
      {"|abc", C::Backspace, false, false, "|abc"},
      {"a[bc|", C::Backspace, false, false, "a|"},
      {"Ω|mega", C::Backspace, false, false, "|mega"},
      {"drift king|", C::Backspace, false, true, "drift |"},
      {"pass wd|", C::Backspace, false, true, "|", ContentType::Password},
      {"a|bc", C::Delete, false, false, "a|c"},
      {"abc|", C::Delete, false, false, "abc|"},
      {"[ab|c", C::Delete, false, false, "|c"},
      {"|drift king", C::Delete, false, true, "|king"},
      {"ab|c", C::SelectAll, false, false, "[abc|"},
  };
  std::string clip;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " command " + std::to_string(static_cast<int>(c.command)));
    InputField& f = Field(c.before, c.type);
    ApplyEdit(f, c.command, c.shift, c.ctrl, Board(clip));
    EXPECT_EQ(Marked(f), c.after);
  }
}

TEST_F(TextEditingTest, ClipboardTakesTheSelectionAndNeverAPassword) {
  using C = EditCommand;
  struct Case {
    const char* before;
    C command;
    const char* clipBefore;
    const char* after;
    const char* clipAfter;
    ContentType type = ContentType::Standard;
    int limit = 0;
  };
  const Case cases[] = {
      {"a[bc|", C::Copy, "", "a[bc|", "bc"},
      {"ab|c", C::Copy, "old", "ab|c", "old"},  // nothing selected: the clipboard keeps what it had
      {"[secret|", C::Copy, "old", "[secret|", "old", ContentType::Password},
      {"a[bc|", C::Cut, "", "a|", "bc"},
      {"[secret|", C::Cut, "old", "[secret|", "old", ContentType::Password},
      {"a[bc|", C::Paste, "xy\nz", "axy|", "xy\nz"},  // one line of it, over the selection
      {"[secret|", C::Paste, "new", "new|", "new", ContentType::Password},
      {"1|2", C::Paste, "a-3", "13|2", "a-3", ContentType::Integer},
      {"ab|cd", C::Paste, "xyz", "ab|cd", "xyz", ContentType::Standard, 4},  // full: the field keeps its end
      {"ab|cd", C::Paste, "xyz", "abx|cd", "xyz", ContentType::Standard, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " command " + std::to_string(static_cast<int>(c.command)));
    InputField& f = Field(c.before, c.type, c.limit);
    std::string clip = c.clipBefore;
    ApplyEdit(f, c.command, false, true, Board(clip));
    EXPECT_EQ(Marked(f), c.after);
    EXPECT_EQ(clip, c.clipAfter);
  }
}

TEST_F(TextEditingTest, TypingReplacesTheSelectionAndKeepsTheFieldsRules) {
  struct Case {
    const char* before;
    const char* typed;
    const char* after;
    ContentType type = ContentType::Standard;
    int limit = 0;
  };
  const Case cases[] = {
      {"a[bc|", "X", "aX|"},
      {"ab|", "Ωé", "abΩé|"},
      {"|kig", "dr", "dr|kig"},
      {"a|b", " c", "ac|b", ContentType::Email},
      {"ab|", "cde", "abc|", ContentType::Standard, 3},
      {"[abc|", "xyzw", "xyz|", ContentType::Standard, 3},  // the selection's room is usable
      {"-1|", "-", "-1|", ContentType::Integer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    InputField& f = Field(c.before, c.type, c.limit);
    InsertText(f, c.typed);
    EXPECT_EQ(Marked(f), c.after);
  }
  // A text set from outside (a script, the game) puts the caret at its end.
  InputField& f = Field("a[bc|");
  f.SetText("Mika");
  EXPECT_EQ(Marked(f), "Mika|");
}

TEST_F(TextEditingTest, AWordIsChosenAroundTheCharacter) {
  struct Case {
    const char* text;
    size_t index;
    const char* after;
    ContentType type = ContentType::Standard;
  };
  const Case cases[] = {
      {"drift king", 7, "drift [king|"},
      {"drift king", 0, "[drift| king"},
      {"drift king", 5, "drift[ |king"},
      {"drift king", 10, "drift [king|"},  // past the last character: the last word
      {"a.b", 1, "a[.|b"},
      {"Ωmega x", 2, "[Ωmega| x"},
      {"ab cd", 1, "[ab cd|", ContentType::Password},
      {"", 0, "|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputField& f = Field(c.text, c.type);
    SelectWordAt(f, c.index);
    EXPECT_EQ(Marked(f), c.after);
  }
}

class FieldPointerTest : public UiWorldTest {
 protected:
  FieldPointerTest() : ui_(world_.System<UiSystem>()) {}
  // A 300 x 40 field in the middle of the canvas; headless text is 12 pixels a character at 24 px.
  InputField& Field(std::string text, ContentType type = ContentType::Standard) {
    InputField& f = CreateInputField(world_, "field", &canvas_, {0, 0}, {300, 40}, type);
    f.SetText(text);
    world_.CompleteCreation();
    return f;
  }
  float GapX(const InputField& f, size_t index) {
    return CaretX(f, LayoutFieldLine(f, ui_.textMeasure()), index, ui_.textMeasure());
  }
  void Press(PointerPhase phase, float x, int clicks = 1) {
    world_.input().PushPointer(phase, x, 360, 0, clicks);
    world_.Frame(1 / 60.0f);
  }
  UiSystem& ui_;
};

TEST_F(FieldPointerTest, APressPlacesTheCaretAndADragSelects) {
  InputField& f = Field("drift king");
  Press(PointerPhase::Down, GapX(f, 3) + 4);  // nearer gap 3 than gap 4
  EXPECT_EQ(ui_.focused(), &f);
  EXPECT_EQ(Marked(f), "dri|ft king");
  Press(PointerPhase::Drag, GapX(f, 8) - 3);
  Press(PointerPhase::Up, GapX(f, 8) - 3);
  EXPECT_EQ(Marked(f), "dri[ft ki|ng");
  // Far past either end of the text (still inside the field): the ends.
  Press(PointerPhase::Down, GapX(f, 10) + 60);
  Press(PointerPhase::Drag, GapX(f, 0) - 2);
  Press(PointerPhase::Up, GapX(f, 0) - 2);
  EXPECT_EQ(Marked(f), "|drift king[");
}

TEST_F(FieldPointerTest, DoubleClickChoosesAWordTripleClickAll) {
  InputField& f = Field("drift king");
  Press(PointerPhase::Down, GapX(f, 7));
  Press(PointerPhase::Up, GapX(f, 7));
  Press(PointerPhase::Down, GapX(f, 7) + 1, 2);
  Press(PointerPhase::Drag, GapX(f, 7) + 2);  // the hand shakes: the word stays chosen
  Press(PointerPhase::Up, GapX(f, 7) + 2);
  EXPECT_EQ(Marked(f), "drift [king|");
  Press(PointerPhase::Down, GapX(f, 7), 3);
  Press(PointerPhase::Up, GapX(f, 7));
  EXPECT_EQ(Marked(f), "[drift king|");
}

TEST_F(FieldPointerTest, ALongTextSlidesSoTheCaretStaysInTheField) {
  // 40 characters of 12 pixels in a 300 pixel field.
  InputField& f = Field(std::string(40, 'x'));
  const FieldLine line = LayoutFieldLine(f, ui_.textMeasure());
  const float caret = GapX(f, 40);
  EXPECT_GT(caret, line.rect.x);
  EXPECT_LE(caret, line.rect.x + line.rect.width);
  // Its left edge shows a later character than the first, and a press there lands on it.
  Press(PointerPhase::Down, line.rect.x + 1);
  Press(PointerPhase::Up, line.rect.x + 1);
  EXPECT_GT(f.caretPosition(), 10u);
  EXPECT_LT(f.caretPosition(), 40u);
  // With the caret at the start again the text starts at the field's left.
  ApplyEdit(f, EditCommand::Home, false, false, {});
  EXPECT_FLOAT_EQ(GapX(f, 0), line.rect.x);
}

}  // namespace
}  // namespace velkaro
