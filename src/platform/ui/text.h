// Text on the UI, and the small rich-text markup its strings may carry:
//   <b>..</b>  <i>..</i>  <size=32>..</size>  <color=red>..</color>  <color=#ff8800>  <color=#ff880080>
// A tag that is unknown, malformed or has no partner is shown as it is written, so a typo in a
// translated string shows up on screen instead of eating text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/math.h"
#include "platform/core/object.h"

namespace velkaro {

inline constexpr Vec4 kWhite{1, 1, 1, 1};

// A stretch of text drawn in one style.
struct TextRun {
  std::string text;
  Vec4 color = kWhite;
  bool bold = false;
  bool italic = false;
  int size = 0;  // pixels from a <size> tag; 0 keeps the Text's fontSize
  bool operator==(const TextRun&) const = default;
};

// Runs in reading order; untagged text has `baseColor`. Adjacent runs always differ in style and no
// run is empty.
std::vector<TextRun> ParseRichText(std::string_view markup, Vec4 baseColor = kWhite);
// The text ParseRichText would draw, without its styles.
std::string StripRichText(std::string_view markup);
// A colour name (white, black, red, green, blue, yellow, orange, grey/gray, cyan, magenta, and a few
// more), case-insensitive, or #RRGGBB / #RRGGBBAA. Empty for anything else.
std::optional<Vec4> ParseColor(std::string_view name);

enum class TextAlignment { Left, Center, Right };

class Text : public Cloneable<Text> {
 public:
  Vec4 color = kWhite;
  int fontSize = 24;
  TextAlignment alignment = TextAlignment::Left;
  bool richText = true;

  const std::string& text() const { return text_; }
  // A real change is reported to the world (the headless trace records it).
  void SetText(std::string_view text);
  // What the renderer draws: the parsed runs, or the whole text in `color` when richText is off.
  std::vector<TextRun> Runs() const;

 private:
  std::string text_;
};

}  // namespace velkaro
