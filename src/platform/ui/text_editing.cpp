/*
 * Edits and lays out a one-line text field whose positions count UTF-8 code points, not bytes;
 * CodePointOffset turns a position into the byte offset used to cut a string. Typing, pasting and
 * deleting go through ReplaceSelection, which filters the result, sets the text and then places
 * the caret. ApplyEdit turns commands into a new selection, a replacement or both. LayoutFieldLine
 * fixes where the shown text starts, and CaretX and CaretIndexAt convert between positions and
 * screen x from there.
 */
#include "platform/ui/text_editing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/text.h"

namespace velkaro {
namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

void RemoveLastCodePoint(std::string& s) {
  while (!s.empty()) {
    const char c = s.back();
    s.pop_back();
    if (!IsContinuationByte(c)) break;
  }
}

// Words are letters, digits and anything beyond ASCII (so accented and non-Latin names are words);
// spaces and punctuation are runs of their own.
enum class CharClass { Space, Word, Punctuation };

// Needs an index below CodePointCount(s): at the count, the offset would be s.size(), one past the
// last byte. A multi-byte character is classed by its first byte, which is at least 0x80.
CharClass ClassAt(std::string_view s, size_t index) {
  const auto c = static_cast<unsigned char>(s[CodePointOffset(s, index)]);
  if (c == ' ' || c == '\t') return CharClass::Space;
  if (c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
    return CharClass::Word;
  return CharClass::Punctuation;
}

// The start of the word before `i`, over the spaces in between.
size_t WordLeft(std::string_view s, size_t i) {
  while (i > 0 && ClassAt(s, i - 1) == CharClass::Space) --i;
  if (i == 0) return 0;
  const CharClass run = ClassAt(s, i - 1);
  while (i > 0 && ClassAt(s, i - 1) == run) --i;
  return i;
}

// The start of the next word: past the run at `i` and the spaces after it.
size_t WordRight(std::string_view s, size_t i) {
  const size_t n = CodePointCount(s);
  if (i < n) {
    const CharClass run = ClassAt(s, i);
    while (i < n && ClassAt(s, i) == run) ++i;
  }
  while (i < n && ClassAt(s, i) == CharClass::Space) ++i;
  return i;
}

// Replaces the selection with `insert`, caret after it.
void ReplaceSelection(InputField& field, std::string_view insert) {
  const std::string& text = field.text();
  const size_t lo = std::min(field.caretPosition(), field.selectionAnchor());
  const size_t hi = std::max(field.caretPosition(), field.selectionAnchor());
  const std::string before = text.substr(0, CodePointOffset(text, lo));
  const std::string after = text.substr(CodePointOffset(text, hi));
  std::string typed = FilterFieldText(insert, field.contentType, 0);
  // The whole line is filtered again because a character's place decides whether it may stay. In
  // an Integer field holding 12 with the caret at 1, inserting -3 passes alone, but the joined
  // 1-32 becomes 132.
  auto joined = [&] { return FilterFieldText(before + typed + after, field.contentType, 0); };
  // At the limit the typed text gives way, never the text after the caret.
  if (field.characterLimit > 0)
    while (!typed.empty() && CodePointCount(joined()) > static_cast<size_t>(field.characterLimit))
      RemoveLastCodePoint(typed);
  // Counted on the filtered text, so dropped characters do not push the caret too far: above, 1-3
  // becomes 13 and the caret lands at 2.
  const size_t caret = CodePointCount(FilterFieldText(before + typed, field.contentType, 0));
  field.SetText(joined());
  field.Select(caret, caret);
}

bool IsPassword(const InputField& field) { return field.contentType == ContentType::Password; }

}  // namespace

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (char c : s) n += IsContinuationByte(c) ? 0 : 1;
  return n;
}

// An index at or past the count gives s.size(), so a cut there keeps the whole string. In "héllo",
// index 2 gives byte 3, as é takes two bytes.
size_t CodePointOffset(std::string_view s, size_t index) {
  size_t seen = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsContinuationByte(s[i])) continue;
    if (seen++ == index) return i;
  }
  return s.size();
}

// Bytes can be judged one by one without splitting a character: Integer drops every byte of a
// non-ASCII character, and the other types keep them all. A limit of 0 or less means no limit.
std::string FilterFieldText(std::string_view in, ContentType type, int limit) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    const auto u = static_cast<unsigned char>(c);
    switch (type) {
      case ContentType::Integer:
        // The test is on what was kept, not on the position in the input: a-1 gives -1, while 1-2
        // gives 12.
        if ((c >= '0' && c <= '9') || (c == '-' && out.empty())) out += c;
        break;
      case ContentType::Email:
        if (u > 0x20 && u != 0x7F) out += c;
        break;
      case ContentType::Standard:
      case ContentType::Password:
        out += c;
        break;
    }
  }
  if (limit > 0) out.resize(CodePointOffset(out, static_cast<size_t>(limit)));
  return out;
}

void ApplyEdit(InputField& field, EditCommand command, bool extend, bool word, const Clipboard& clipboard) {
  const std::string& text = field.text();
  const size_t n = CodePointCount(text);
  const size_t caret = field.caretPosition(), anchor = field.selectionAnchor();
  const size_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
  // A password's words are hidden, so word steps go to its ends.
  const bool byWord = word && !IsPassword(field);
  auto moveTo = [&](size_t to) { field.Select(extend ? anchor : to, to); };
  switch (command) {
    // A plain arrow collapses a selection to its edge on that side: with 2..5 selected, Left goes
    // to 2 and Right to 5. Word steps start from the caret instead.
    case EditCommand::Left:
      if (word)
        moveTo(byWord ? WordLeft(text, caret) : 0);
      else
        moveTo(!extend && lo != hi ? lo : (caret > 0 ? caret - 1 : 0));
      return;
    case EditCommand::Right:
      if (word)
        moveTo(byWord ? WordRight(text, caret) : n);
      else
        moveTo(!extend && lo != hi ? hi : std::min(caret + 1, n));
      return;
    case EditCommand::Home:
      moveTo(0);
      return;
    case EditCommand::End:
      moveTo(n);
      return;
    case EditCommand::Backspace:
      // With no selection, the text to delete is selected first; an existing selection is deleted
      // as it is, even for a word command.
      if (lo == hi) {
        if (caret == 0) return;
        field.Select(word ? (byWord ? WordLeft(text, caret) : 0) : caret - 1, caret);
      }
      ReplaceSelection(field, "");
      return;
    case EditCommand::Delete:
      if (lo == hi) {
        if (caret == n) return;
        field.Select(caret, word ? (byWord ? WordRight(text, caret) : n) : caret + 1);
      }
      ReplaceSelection(field, "");
      return;
    case EditCommand::SelectAll:
      field.Select(0, n);
      return;
    case EditCommand::Copy:
    case EditCommand::Cut: {
      // Empty for a password, so Cut deletes nothing there and the clipboard is not written.
      const std::string selected = CopyableSelection(field);
      if (selected.empty()) return;
      if (clipboard.write) clipboard.write(selected);
      if (command == EditCommand::Cut) ReplaceSelection(field, "");
      return;
    }
    case EditCommand::Paste: {
      if (!clipboard.read) return;
      std::string line = clipboard.read();
      // Only text before the first line break is used; a clipboard that starts with a break leaves
      // the field and its selection alone.
      line = line.substr(0, line.find_first_of("\r\n"));
      if (!line.empty()) ReplaceSelection(field, line);
      return;
    }
  }
}

void InsertText(InputField& field, std::string_view typed) { ReplaceSelection(field, typed); }

std::string CopyableSelection(const InputField& field) {
  if (IsPassword(field) || !field.hasSelection()) return {};
  const std::string& text = field.text();
  const size_t lo = std::min(field.caretPosition(), field.selectionAnchor());
  const size_t hi = std::max(field.caretPosition(), field.selectionAnchor());
  const size_t from = CodePointOffset(text, lo);
  return text.substr(from, CodePointOffset(text, hi) - from);
}

void SelectWordAt(InputField& field, size_t index) {
  const std::string& text = field.text();
  const size_t n = CodePointCount(text);
  // The empty case must leave here: n - 1 below would wrap around on an unsigned zero.
  if (IsPassword(field) || n == 0) {
    field.Select(0, n);
    return;
  }
  // At the end (or past it) the last character's run is meant.
  const size_t at = std::min(index, n - 1);
  const CharClass run = ClassAt(text, at);
  size_t lo = at, hi = at + 1;
  while (lo > 0 && ClassAt(text, lo - 1) == run) --lo;
  while (hi < n && ClassAt(text, hi) == run) ++hi;
  field.Select(lo, hi);
}

float ApproximateTextWidth(std::string_view text, int fontSize) {
  return static_cast<float>(CodePointCount(text)) * 0.5f * static_cast<float>(fontSize);
}

FieldLine LayoutFieldLine(const InputField& field, const TextMeasure& measure) {
  const GameObject* child = field.gameObject().transform().Find("Text");
  const Text* text = child ? child->GetComponent<Text>() : nullptr;
  if (!text) return {};
  FieldLine line{ScreenRect(*child), 0, text->fontSize};
  const std::string shown = field.displayText();
  const float width = measure(shown, line.fontSize);
  const Rect& r = line.rect;
  if (width <= r.width) {
    line.start = r.x;
    if (text->alignment == TextAlignment::Center) line.start += (r.width - width) * 0.5f;
    if (text->alignment == TextAlignment::Right) line.start += r.width - width;
    return line;
  }
  // Too long for the field: slide it left just enough to keep the caret inside (with room for the
  // caret's own width), never past its own start.
  const float toCaret =
      measure(shown.substr(0, CodePointOffset(shown, field.caretPosition())), line.fontSize);
  const float caretRoom = 0.15f * static_cast<float>(line.fontSize);
  // With a width of 100, font size 20 and the caret 150 in, the shift is 100 - 3 - 150 = -53,
  // which puts the caret at 97. A caret 40 in gives 57, capped to 0.
  line.start = r.x + std::min(0.0f, r.width - caretRoom - toCaret);
  return line;
}

float CaretX(const InputField& field, const FieldLine& line, size_t index, const TextMeasure& measure) {
  const std::string shown = field.displayText();
  return line.start + measure(shown.substr(0, CodePointOffset(shown, index)), line.fontSize);
}

size_t CaretIndexAt(const InputField& field, float screenX, const TextMeasure& measure) {
  const FieldLine line = LayoutFieldLine(field, measure);
  const size_t n = CodePointCount(field.displayText());
  size_t best = n;
  float bestDistance = std::numeric_limits<float>::infinity();
  // Tries each gap between characters, both ends included. With characters 12 wide and the line
  // starting at 0, x 20 gives index 2, only 4 away; at x 18 the tie goes to the earlier index 1.
  for (size_t i = 0; i <= n; ++i) {
    const float d = std::abs(CaretX(field, line, i, measure) - screenX);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

}  // namespace velkaro
