/*
 * Turns markup with b, i, size and color tags into runs of equally styled text. ParseRichText
 * splits the markup into tokens, pairs the tags, then walks the tokens once with the current
 * style. Anything that is not a well-formed tag with a partner stays in the text as typed. Tokens
 * are views into the markup, so it has to outlive the parse.
 */
#include "platform/ui/text.h"

#include <array>
#include <cctype>
#include <charconv>

#include "platform/core/world.h"

namespace velkaro {
namespace {

constexpr Vec4 Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f, 1.0f}; }

struct NamedColor {
  std::string_view name;
  Vec4 color;
};
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"white", Rgb(255, 255, 255)},     {"black", Rgb(0, 0, 0)},        {"red", Rgb(255, 0, 0)},
    {"green", Rgb(0, 128, 0)},         {"lime", Rgb(0, 255, 0)},       {"blue", Rgb(0, 0, 255)},
    {"yellow", Rgb(255, 255, 0)},      {"orange", Rgb(255, 165, 0)},   {"grey", Rgb(128, 128, 128)},
    {"gray", Rgb(128, 128, 128)},      {"cyan", Rgb(0, 255, 255)},     {"aqua", Rgb(0, 255, 255)},
    {"magenta", Rgb(255, 0, 255)},     {"fuchsia", Rgb(255, 0, 255)},  {"purple", Rgb(128, 0, 128)},
    {"brown", Rgb(165, 42, 42)},       {"silver", Rgb(192, 192, 192)}, {"maroon", Rgb(128, 0, 0)},
    {"navy", Rgb(0, 0, 128)},          {"teal", Rgb(0, 128, 128)},     {"olive", Rgb(128, 128, 0)},
    {"lightblue", Rgb(173, 216, 230)},
}};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter: std::tolower is undefined for negative values, which a plain char outside
  // ASCII can have.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class TagKind { Bold, Italic, Size, Color };

// The source of a tag includes its brackets, so a tag left unmatched can be put out exactly as it
// was written.
struct Token {
  enum Type { Plain, Open, Close } type = Plain;
  TagKind kind = TagKind::Bold;
  std::string_view source;
  Vec4 color{};
  int size = 0;
  bool matched = false;
};

// A size outside 1 to this limit makes the tag plain text.
constexpr int kMaxTagSize = 1000;

// The tag written between '<' and '>', or a Plain token when it is not one of ours.
Token ReadTag(std::string_view inner, std::string_view source) {
  Token t;
  t.source = source;
  const bool closing = !inner.empty() && inner.front() == '/';
  if (closing) inner.remove_prefix(1);
  // Tag names match exactly, in lower case and without spaces, while color names ignore case.
  const size_t eq = inner.find('=');
  const std::string_view name = inner.substr(0, eq);
  const std::optional<std::string_view> arg =
      eq == std::string_view::npos ? std::nullopt : std::optional(inner.substr(eq + 1));
  TagKind kind;
  if (name == "b")
    kind = TagKind::Bold;
  else if (name == "i")
    kind = TagKind::Italic;
  else if (name == "size")
    kind = TagKind::Size;
  else if (name == "color")
    kind = TagKind::Color;
  else
    return t;
  t.kind = kind;
  if (closing) {
    // A closing tag takes no argument: "</color=red>" stays text.
    if (!arg) t.type = Token::Close;
    return t;
  }
  const bool takesArg = kind == TagKind::Size || kind == TagKind::Color;
  // Size and color need an argument, bold and italic must not have one, so "<size>" and "<b=1>"
  // stay text.
  if (takesArg != arg.has_value()) return t;
  if (kind == TagKind::Size) {
    int value = 0;
    const char* end = arg->data() + arg->size();
    const auto [ptr, ec] = std::from_chars(arg->data(), end, value);
    // The number must fill the whole argument: "20px" stops before the end and is refused.
    if (ec != std::errc() || ptr != end || value < 1 || value > kMaxTagSize) return t;
    t.size = value;
  } else if (kind == TagKind::Color) {
    std::string_view v = *arg;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    const std::optional<Vec4> color = ParseColor(v);
    if (!color) return t;
    t.color = *color;
  }
  t.type = Token::Open;
  return t;
}

// Cuts the markup into plain stretches and well-formed tags, in order and without losing a
// character. For "a<x>b<b>c" the tokens are "a<x>b", the bold tag and "c": the unknown tag doesn't
// move plainStart, so it stays inside the plain stretch around it.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> tokens;
  size_t plainStart = 0;
  size_t i = 0;
  auto flushPlain = [&](size_t end) {
    if (end > plainStart)
      tokens.push_back({Token::Plain, TagKind::Bold, s.substr(plainStart, end - plainStart)});
  };
  while (i < s.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    const size_t close = s.find_first_of("<>", i + 1);
    // No bracket follows, so no tag can; the final flush takes the rest, this '<' included.
    if (close == std::string_view::npos) break;
    if (s[close] == '<') {  // "a < b": this '<' opens nothing; try the next one
      i = close;
      continue;
    }
    Token tag = ReadTag(s.substr(i + 1, close - i - 1), s.substr(i, close - i + 1));
    if (tag.type != Token::Plain) {
      flushPlain(i);
      tokens.push_back(tag);
      plainStart = close + 1;
    }
    i = close + 1;
  }
  flushPlain(s.size());
  return tokens;
}

// A closing tag matches the nearest open tag of its kind; open tags between the two have no partner
// and stay text.
void MatchTags(std::vector<Token>& tokens) {
  std::vector<size_t> open;
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].type == Token::Open) {
      open.push_back(i);
    } else if (tokens[i].type == Token::Close) {
      for (size_t depth = open.size(); depth-- > 0;) {
        if (tokens[open[depth]].kind != tokens[i].kind) continue;
        tokens[open[depth]].matched = true;
        tokens[i].matched = true;
        // Drops the partner and every tag opened after it, which keeps matched pairs properly
        // nested. In "<b><i>x</b></i>" the bold pair matches, the open italic is discarded, and
        // "</i>" then finds no partner; the result is a bold "<i>x" followed by a plain "</i>".
        open.resize(depth);
        break;
      }
    }
  }
}

}  // namespace

std::optional<Vec4> ParseColor(std::string_view name) {
  if (!name.empty() && name.front() == '#') {
    const std::string_view hex = name.substr(1);
    // Six digits give red, green and blue with alpha left at 1; eight add alpha. "#ff8000" becomes
    // about (1, 0.502, 0, 1).
    if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
    float channels[4] = {1, 1, 1, 1};
    for (size_t c = 0; c < hex.size() / 2; ++c) {
      const int hi = HexDigit(hex[2 * c]), lo = HexDigit(hex[2 * c + 1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Vec4{channels[0], channels[1], channels[2], channels[3]};
  }
  for (const NamedColor& n : kNamedColors)
    if (EqualsIgnoreCase(n.name, name)) return n.color;
  return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view markup, Vec4 baseColor) {
  std::vector<Token> tokens = Tokenize(markup);
  MatchTags(tokens);

  std::vector<TextRun> runs;
  // The bottom entries hold the style outside all tags. Only matched tags push or pop, and those
  // nest, so a pop removes what its own partner pushed and the bottom entry stays. Size 0 there
  // means no size tag applies, as a tag's size is at least 1.
  std::vector<Vec4> colors{baseColor};
  std::vector<int> sizes{0};
  // Counters rather than flags, so closing an inner bold tag leaves the text bold while an outer
  // one is open.
  int bold = 0, italic = 0;
  auto append = [&](std::string_view text) {
    if (text.empty()) return;
    TextRun style{{}, colors.back(), bold > 0, italic > 0, sizes.back()};
    if (!runs.empty()) {
      TextRun& last = runs.back();
      // Text in an unchanged style joins the previous run, so an unmatched tag doesn't split the
      // text around it: "a</b>c" is one run.
      if (last.color == style.color && last.bold == style.bold && last.italic == style.italic &&
          last.size == style.size) {
        last.text += text;
        return;
      }
    }
    style.text = text;
    runs.push_back(std::move(style));
  };
  for (const Token& t : tokens) {
    if (t.type == Token::Plain || !t.matched) {
      append(t.source);
      continue;
    }
    const int step = t.type == Token::Open ? 1 : -1;
    switch (t.kind) {
      case TagKind::Bold:
        bold += step;
        break;
      case TagKind::Italic:
        italic += step;
        break;
      case TagKind::Size:
        if (step > 0)
          sizes.push_back(t.size);
        else
          sizes.pop_back();
        break;
      case TagKind::Color:
        if (step > 0)
          colors.push_back(t.color);
        else
          colors.pop_back();
        break;
    }
  }
  return runs;
}

// Goes through the same parser, so just the tags that would take effect vanish and unmatched ones
// remain.
std::string StripRichText(std::string_view markup) {
  std::string out;
  for (const TextRun& run : ParseRichText(markup)) out += run.text;
  return out;
}

void Text::SetText(std::string_view text) {
  // Setting the same text again sends no notification.
  if (text == text_) return;
  text_.assign(text);
  world().NotifyTextChanged(gameObject(), text_);
}

std::vector<TextRun> Text::Runs() const {
  if (richText) return ParseRichText(text_, color);
  // Matches the rich path, where empty markup gives no runs either.
  if (text_.empty()) return {};
  return {TextRun{text_, color}};
}

}  // namespace velkaro
