// Editing inside a text field: the caret, the selection, the keys that move and change them, the
// clipboard, and where a pointer lands in the shown text. Positions count characters (UTF-8 code
// points), never bytes, so a caret never splits a letter. A password field edits like any other but
// shows only stars, and never gives its text to the clipboard.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/ui/rect_transform.h"
#include "platform/ui/widgets.h"

namespace velkaro {

size_t CodePointCount(std::string_view s);
// The byte offset of code point `index` (the end for an index past it).
size_t CodePointOffset(std::string_view s, size_t index);
// What a field keeps of `in`: the content type's characters, cut to `limit` characters (0 = none).
std::string FilterFieldText(std::string_view in, ContentType type, int limit);

enum class EditCommand {
  Left,
  Right,
  Home,
  End,
  Backspace,
  Delete,
  SelectAll,
  Copy,
  Cut,
  Paste,
};

// The system clipboard, or a string in a test.
struct Clipboard {
  std::function<std::string()> read;
  std::function<void(const std::string&)> write;
};

// `extend` (shift) moves only the caret, so the selection grows from its anchor; `word` (ctrl)
// moves and deletes by words. Copy and cut take the selection only; paste takes the clipboard's
// first line. Typing, deleting, cutting and pasting replace the selection.
void ApplyEdit(InputField& field, EditCommand command, bool extend, bool word, const Clipboard& clipboard);
// Typed text at the caret, in place of the selection. Characters the field refuses are dropped; at
// the character limit the rest of the typed text is.
void InsertText(InputField& field, std::string_view typed);
// The characters selected; empty when none are. Passwords give nothing.
std::string CopyableSelection(const InputField& field);
// The word (or run of spaces or punctuation) around character `index`; a password selects all.
void SelectWordAt(InputField& field, size_t index);

// The width of a plain string in canvas pixels at a font size, as it is drawn.
using TextMeasure = std::function<float(std::string_view text, int fontSize)>;
// A stand-in measure without fonts (headless): every character half an em wide.
float ApproximateTextWidth(std::string_view text, int fontSize);

// A field's shown text on one line inside the rect of its "Text" child: where it starts, in screen
// pixels. Aligned as the Text says while it fits; a longer text slides left so the caret stays in.
struct FieldLine {
  Rect rect;
  float start = 0;
  int fontSize = 24;
};
// Empty rect when the field has no "Text" child.
FieldLine LayoutFieldLine(const InputField& field, const TextMeasure& measure);
// The screen x of the gap before character `index` of the shown text.
float CaretX(const InputField& field, const FieldLine& line, size_t index, const TextMeasure& measure);
// The gap between characters nearest to screen x.
size_t CaretIndexAt(const InputField& field, float screenX, const TextMeasure& measure);

}  // namespace velkaro
