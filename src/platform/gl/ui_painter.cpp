// Sections: scale and canvases | fonts | the frame | elements | text | controls | list choices
#include "platform/gl/ui_painter.h"

#include <GL/glew.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_system.h"

namespace velkaro {

namespace {

// Turns the UI model into ImGui draw lists and renders them into the window's framebuffer. Draw()
// starts an ImGui frame, finds the element under the pointer and walks the elements in drawing
// order; DrawElement() paints the parts of each, and an open dropdown list comes last so that it
// covers the rest. The model works in canvas pixels with y up and ImGui in window pixels with y
// down; Frame converts between them. openList_ carries the open dropdown from TakePress() to the
// drawing, and both place its rows with OptionRect(). Text measuring depends on lastScale_, the
// scale last drawn.
constexpr Vec4 kAccent{1.0f, 0.62f, 0.10f, 1};
constexpr Vec4 kKnob{0.92f, 0.93f, 0.95f, 1};
constexpr Vec4 kTrackBack{0.07f, 0.08f, 0.1f, 0.9f};
constexpr Vec4 kListBack{0.09f, 0.1f, 0.14f, 0.97f};

ImU32 Colour(Vec4 c) { return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, Clamp01(c.w))); }

// The first of the places a Debian system keeps a font file.
std::string FindFont(const char* file) {
  for (const char* dir :
       {"/usr/share/fonts/truetype/dejavu/", "/usr/share/fonts/TTF/", "/usr/local/share/fonts/"}) {
    const std::string path = std::string(dir) + file;
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path;
  }
  return {};
}

}  // namespace

// --- scale and canvases ----------------------------------------------------------------------

float UiScaleFor(glm::ivec2 windowSize, Vec2 reference) {
  const float sx = static_cast<float>(windowSize.x) / reference.x;
  const float sy = static_cast<float>(windowSize.y) / reference.y;
  // The smaller ratio wins so the whole reference layout fits: 1600 x 720 gives min(1.25, 1.0) =
  // 1.0. The floor of 0.05 keeps a 0 x 0 window from yielding a zero, which FitCanvases() and
  // textMeasure_ would divide by.
  return std::max(0.05f, std::min(sx, sy));
}

void FitCanvases(World& world, glm::ivec2 windowSize, float uiScale) {
  // The axis with room to spare gets a larger canvas instead of a stretched one: 1920 x 1200 at
  // scale 1.5 is a 1280 x 800 screen.
  const Vec2 screen = Vec2(windowSize) / uiScale;
  std::vector<Canvas*> canvases;
  world.FindObjectsOfType(canvases);
  for (Canvas* c : canvases) {
    GameObject& o = c->gameObject();
    if (o.transform().parent()) continue;
    c->screenSize = screen;
    if (RectTransform* rt = o.GetComponent<RectTransform>()) rt->size = screen;
  }
}

// --- fonts -----------------------------------------------------------------------------------

UiPainter::UiPainter() {
  IMGUI_CHECKVERSION();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // Inclusive first/last pairs, ended by 0. The array is static because the font atlas keeps the
  // pointer instead of copying the pairs, and reads them when it is built.
  static const ImWchar kRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x2000, 0x206F,
                                    0x20A0, 0x20CF, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
  const std::string regular = FindFont("DejaVuSans.ttf");
  const std::string bold = FindFont("DejaVuSans-Bold.ttf");
  ImFontConfig config;
  config.OversampleH = 2;
  config.OversampleV = 1;
  if (!regular.empty()) {
    small_ = io.Fonts->AddFontFromFileTTF(regular.c_str(), 24, &config, kRanges);
    large_ = io.Fonts->AddFontFromFileTTF(regular.c_str(), 56, &config, kRanges);
  }
  if (!bold.empty()) bold_ = io.Fonts->AddFontFromFileTTF(bold.c_str(), 48, &config, kRanges);
  if (!small_ || !large_) {
    // No DejaVu on this machine: ImGui's own small font, scaled, keeps every text readable.
    std::fprintf(stderr, "velkaro: DejaVu Sans not found; drawing text in the built-in font\n");
    small_ = large_ = io.Fonts->AddFontDefault();
  }
  // Has to follow the fallback above, so that bold_ gets a font even when no font file was found.
  if (!bold_) bold_ = large_;
  // Built now rather than at the first frame, so text can be measured before anything is drawn.
  io.Fonts->Build();
  ImGui_ImplOpenGL3_Init("#version 330 core");
  // Measures at the window size the text is drawn at, then converts back to canvas pixels, because
  // the font changes with size: 24 at scale 1 uses small_, while at 1.5 it is 36 pixels and uses
  // large_. The lambda captures `this`, which works because the painter can't be copied.
  textMeasure_ = [this](std::string_view text, int fontSize) {
    const float px = static_cast<float>(fontSize) * lastScale_;
    return FontFor(px, false)->CalcTextSizeA(px, 1e9f, 0, text.data(), text.data() + text.size()).x /
           lastScale_;
  };
  for (int i = 0; i < 32; ++i) pictures_.Add("avatar_" + std::to_string(i), MakeAvatarPicture(i, 128));
  pictures_.Add("placeholder", MakePlaceholderPicture(64));
  pictures_.Add("tachometer_dial", MakeDialPicture(256));
  pictures_.Add("icon_lock", MakePadlockPicture(96));
  pictures_.Add("icon_arrow_left", MakeArrowPicture(96, false));
  pictures_.Add("icon_arrow_right", MakeArrowPicture(96, true));
  pictures_.Add("icon_wheel", MakeSteeringWheelPicture(256));
  pictures_.Add("icon_signal", MakeSignalPicture(64, SignalState::kConnected));
  pictures_.Add("icon_signal_connecting", MakeSignalPicture(64, SignalState::kConnecting));
  pictures_.Add("icon_signal_off", MakeSignalPicture(64, SignalState::kDisconnected));
}

UiPainter::~UiPainter() {
  // The backend keeps its state in the current ImGui context, so this painter's context has to be
  // current, and the backend shut down before the context is destroyed. The shutdown deletes GL
  // objects, so the GL context must still be current too.
  ImGui::SetCurrentContext(context_);
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(context_);
}

// Picks the raster that ImGui then scales to the drawn size: up to 30 pixels comes from the
// 24-pixel font, anything larger from the 56-pixel one. Bold has a single raster, so its size is
// ignored.
ImFont* UiPainter::FontFor(float pixels, bool bold) const {
  if (bold) return bold_;
  return pixels <= 30 ? small_ : large_;
}

// --- the frame -------------------------------------------------------------------------------

struct UiPainter::Frame {
  World& world;
  UiSystem* ui;
  ImDrawList* list;
  float scale;
  float height;  // window pixels
  Vec2 pointer;
  double seconds;
  GameObject* hovered;

  ImVec2 ToWindow(Vec2 canvas) const { return {canvas.x * scale, height - canvas.y * scale}; }
  // The rect in window pixels: top-left corner and size.
  ImVec4 WindowRect(const Rect& r) const {
    // A rect's y is its bottom edge, so the window's top edge comes from y + height. At scale 1.5
    // in a 1080-pixel-high window, {10, 20, 100, 40} becomes {15, 990, 150, 60}; z and w hold the
    // size, not the far corner.
    return {r.x * scale, height - (r.y + r.height) * scale, r.width * scale, r.height * scale};
  }
};

DrawStats UiPainter::Draw(World& world, glm::ivec2 windowSize, float uiScale, Vec2 pointer, double seconds) {
  ImGui::SetCurrentContext(context_);
  // Set before any element is drawn, because textMeasure_ reads it while a field is laid out and
  // must agree with f.scale.
  lastScale_ = uiScale;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(windowSize.x), static_cast<float>(windowSize.y));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  io.DeltaTime = 1.0f / 60;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();

  UiSystem* ui = world.FindSystem<UiSystem>();
  GameObject* hit = ui ? ui->ElementAt(pointer) : nullptr;
  Frame f{world,   ui,      ImGui::GetBackgroundDrawList(),       uiScale, static_cast<float>(windowSize.y),
          pointer, seconds, hit ? PointerReceiver(*hit) : nullptr};
  // A dropdown disabled or deactivated since the last frame loses its list here, before its
  // chevron is drawn.
  if (openList_ && !openList_->isActiveAndEnabled()) openList_ = {};
  for (GameObject* o : UiDrawOrder(world)) DrawElement(f, *o);
  if (openList_) DrawOpenList(f);

  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  DrawStats stats;
  for (int i = 0; i < data->CmdListsCount; ++i) stats.drawCalls += data->CmdLists[i]->CmdBuffer.Size;
  stats.triangles = data->TotalIdxCount / 3;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowSize.x, windowSize.y);
  ImGui_ImplOpenGL3_RenderDrawData(data);
  return stats;
}

// --- elements --------------------------------------------------------------------------------

void UiPainter::DrawElement(Frame& f, GameObject& o) {
  // The clip surrounds all of the element's parts. The pop at the end tests the same condition as
  // the push, since an unmatched push would go on clipping the elements drawn next.
  const std::optional<Rect> clip = ClipRect(o);
  if (clip) {
    const ImVec4 r = f.WindowRect(*clip);
    f.list->PushClipRect({r.x, r.y}, {r.x + r.z, r.y + r.w}, true);
  }
  if (const Image* image = o.GetComponent<Image>(); image && image->enabled()) DrawImage(f, o, *image);
  if (const Slider* slider = o.GetComponent<Slider>(); slider && slider->enabled()) DrawSlider(f, o, *slider);
  if (const Toggle* toggle = o.GetComponent<Toggle>(); toggle && toggle->enabled()) DrawToggle(f, o, *toggle);
  if (const Dropdown* dropdown = o.GetComponent<Dropdown>(); dropdown && dropdown->enabled())
    DrawDropdownChevron(f, o);
  if (const Text* text = o.GetComponent<Text>(); text && text->enabled()) DrawLabel(f, o, *text);
  if (clip) f.list->PopClipRect();
}

void UiPainter::DrawImage(Frame& f, GameObject& o, const Image& image) {
  Vec4 tint = image.color;
  // The state look of the control this picture belongs to.
  std::vector<Component*> all;
  // Casting each component finds a Selectable of whatever derived kind; the first enabled one
  // decides the look and ends the loop. Not interactable wins over pressed, and pressed over
  // hovered. A colour channel of 0.5 becomes 0.36 when pressed and 0.63 when hovered.
  o.GetComponents<Component>(all);
  for (const Component* c : all) {
    const auto* s = dynamic_cast<const Selectable*>(c);
    if (!s || !s->enabled()) continue;
    if (!s->interactable) {
      tint.w *= 0.5f;
    } else if (f.ui && f.ui->pressed(0) == &o) {
      tint = Vec4(Vec3(tint) * 0.72f, tint.w);
    } else if (f.hovered == &o) {
      tint = Vec4(glm::min(Vec3(tint) * 1.18f + 0.04f, Vec3(1)), tint.w);
    }
    break;
  }
  if (tint.w <= 0.002f) return;
  const std::array<Vec2, 4> c = WorldCorners(o);  // bottom-left, top-left, top-right, bottom-right
  const float fill = Clamp01(image.fillAmount);
  if (fill <= 0) return;
  // The fill cuts the quad along its own top and bottom edges, so it follows a rotated rect. At
  // 0.25, a bar 200 wide ends 50 from its left edge.
  const Vec2 tr = c[1] + (c[2] - c[1]) * fill;
  const Vec2 br = c[0] + (c[3] - c[0]) * fill;
  const ImVec2 p0 = f.ToWindow(c[0]), p1 = f.ToWindow(c[1]), p2 = f.ToWindow(tr), p3 = f.ToWindow(br);
  const unsigned texture = image.picture.empty() ? 0 : pictures_.Find(image.picture);
  // The texture's u stops at `fill` as well, so a partly filled picture is cut off and not
  // squeezed. Texture 0 falls through to a plain quad in the tint.
  if (texture) {
    f.list->AddImageQuad(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), p0, p1, p2, p3,
                         ImVec2(0, 1), ImVec2(0, 0), ImVec2(fill, 0), ImVec2(fill, 1), Colour(tint));
  } else {
    f.list->AddQuadFilled(p0, p1, p2, p3, Colour(tint));
  }
}

// --- text ------------------------------------------------------------------------------------

void UiPainter::DrawLabel(Frame& f, GameObject& o, const Text& text) {
  GameObject* parent = o.transform().parent();
  // Text directly under an input field is drawn from the field's own content. This comes before
  // the empty-text check, since an empty focused field still needs its caret.
  if (const InputField* field = parent ? parent->GetComponent<InputField>() : nullptr) {
    DrawFieldLine(f, *field, text);
    return;
  }
  if (text.text().empty()) return;
  struct Piece {
    std::string text;
    ImFont* font;
    float size;
    ImU32 color;
    float width;
    bool space;
  };
  struct Line {
    std::vector<Piece> pieces;
    float width = 0, height = 0;
  };
  const Rect rect = ScreenRect(o);
  const ImVec4 box = f.WindowRect(rect);
  const float maxWidth = std::max(box.z, 1.0f);

  std::vector<Line> lines(1);
  auto newLine = [&] { lines.emplace_back(); };
  for (const TextRun& run : text.Runs()) {
    const float px = static_cast<float>(run.size > 0 ? run.size : text.fontSize) * f.scale;
    ImFont* font = FontFor(px, run.bold);
    const ImU32 color = Colour(run.color);
    lines.back().height = std::max(lines.back().height, px);
    size_t i = 0;
    while (i < run.text.size()) {
      if (run.text[i] == '\n') {
        newLine();
        lines.back().height = px;
        ++i;
        continue;
      }
      const bool space = run.text[i] == ' ';
      // Splits the run into alternating stretches of spaces and non-spaces: "Lap 2" gives "Lap", "
      // " and "2". Comparing bytes works for UTF-8, whose multi-byte characters don't contain a
      // space or newline byte.
      size_t j = i;
      while (j < run.text.size() && run.text[j] != '\n' && (run.text[j] == ' ') == space) ++j;
      Piece piece{run.text.substr(i, j - i), font, px, color, 0, space};
      piece.width =
          font->CalcTextSizeA(px, 1e9f, 0, piece.text.c_str(), piece.text.c_str() + piece.text.size()).x;
      // newLine() can move the vector's storage, so this reference serves up to the wrap test and
      // lines.back() is used after it.
      Line& line = lines.back();
      // Words wrap at the rect's width; a word wider than the whole line stays on one line.
      if (!space && line.width + piece.width > maxWidth + 0.5f && !line.pieces.empty()) {
        // Trailing spaces go, and their width with them, so centred and right-aligned lines align
        // by their visible text. With 100 to fill, a word of 60 and a space of 8, a 40-wide word
        // would reach 108; it starts a new line and leaves the old one at 60.
        while (!lines.back().pieces.empty() && lines.back().pieces.back().space) {
          lines.back().width -= lines.back().pieces.back().width;
          lines.back().pieces.pop_back();
        }
        newLine();
        lines.back().height = px;
      }
      // Spaces that would open a later line are dropped; the first line keeps its leading ones.
      if (!(space && lines.back().pieces.empty() && lines.size() > 1)) {
        lines.back().width += piece.width;
        lines.back().height = std::max(lines.back().height, px);
        lines.back().pieces.push_back(std::move(piece));
      }
      i = j;
    }
  }
  float total = 0;
  for (const Line& line : lines) total += line.height * 1.12f;
  // Centres the block; text taller than the box gets a negative offset and overflows equally above
  // and below. Two 20-pixel lines total 44.8, so in a 60-pixel box they start 7.6 down.
  float y = box.y + (box.w - total) * 0.5f;
  for (const Line& line : lines) {
    float x = box.x;
    if (text.alignment == TextAlignment::Center) x += (box.z - line.width) * 0.5f;
    if (text.alignment == TextAlignment::Right) x += box.z - line.width;
    const float lineH = line.height * 1.12f;
    for (const Piece& p : line.pieces) {
      // Pieces of one line share a baseline: smaller ones sit lower by the difference.
      const float dy = (line.height - p.size) * 0.8f + (lineH - line.height) * 0.5f;
      // Spaces just advance x. x itself stays unrounded, so the rounding of each drawn position
      // doesn't add up along the line.
      if (!p.space)
        f.list->AddText(p.font, p.size, ImVec2(std::round(x), std::round(y + dy)), p.color, p.text.c_str());
      x += p.width;
    }
    y += lineH;
  }
}

// One line, laid out as the UI model places the caret (so a click lands where it is drawn), clipped
// to the field: the selection behind the text, the caret blinking while focused.
void UiPainter::DrawFieldLine(Frame& f, const InputField& field, const Text& text) {
  // line.start and the results of CaretX() are canvas x positions, so multiplying by the scale is
  // enough to place them; the vertical position needs the flip in WindowRect().
  const FieldLine line = LayoutFieldLine(field, textMeasure_);
  const ImVec4 box = f.WindowRect(line.rect);
  const float px = static_cast<float>(line.fontSize) * f.scale;
  const float top = box.y + (box.w - px * 1.12f) * 0.5f;
  const bool focused = f.ui && f.ui->focused() == &field;
  const std::string shown = field.displayText();
  f.list->PushClipRect(ImVec2(box.x, box.y), ImVec2(box.x + box.z, box.y + box.w), true);
  if (focused && field.hasSelection()) {
    // The anchor can lie on either side of the caret, hence the min and max below.
    const float a = CaretX(field, line, field.selectionAnchor(), textMeasure_) * f.scale;
    const float b = CaretX(field, line, field.caretPosition(), textMeasure_) * f.scale;
    f.list->AddRectFilled(ImVec2(std::min(a, b), top), ImVec2(std::max(a, b), top + px * 1.12f),
                          Colour({kAccent.x, kAccent.y, kAccent.z, 0.45f}));
  }
  if (!shown.empty())
    f.list->AddText(FontFor(px, false), px,
                    ImVec2(std::round(line.start * f.scale), std::round(top + px * 0.06f)),
                    Colour(text.color), shown.c_str(), shown.c_str() + shown.size());
  if (focused && std::fmod(f.seconds, 1.0) < 0.6) {
    const float x = CaretX(field, line, field.caretPosition(), textMeasure_) * f.scale;
    f.list->AddRectFilled(ImVec2(x, top + px * 0.1f),
                          ImVec2(x + std::max(2.0f, f.scale * 2), top + px * 1.02f), Colour(text.color));
  }
  f.list->PopClipRect();
}

// --- controls --------------------------------------------------------------------------------

void UiPainter::DrawSlider(Frame& f, GameObject& o, const Slider& slider) {
  const ImVec4 r = f.WindowRect(ScreenRect(o));
  const float t = slider.normalizedValue();
  // For a 200 x 30 rect at scale 1 the inset is min(9, 6) = 6, so the track runs from 6 to 194 and
  // is 8.4 thick, and t = 0.5 puts the knob at 100.
  const float inset = std::min(r.w * 0.3f, 6 * f.scale);
  const ImVec2 a(r.x + inset, r.y + r.w * 0.5f - r.w * 0.14f),
      b(r.x + r.z - inset, r.y + r.w * 0.5f + r.w * 0.14f);
  const float rounding = (b.y - a.y) * 0.5f;
  f.list->AddRectFilled(a, b, Colour(kTrackBack), rounding);
  const float x = a.x + (b.x - a.x) * t;
  f.list->AddRectFilled(a, ImVec2(x, b.y), Colour(slider.interactable ? kAccent : kAccent * 0.6f), rounding);
  const float knob = r.w * 0.36f;
  f.list->AddCircleFilled(ImVec2(x, r.y + r.w * 0.5f), knob, Colour(kKnob), 24);
}

void UiPainter::DrawToggle(Frame& f, GameObject& o, const Toggle& toggle) {
  const ImVec4 r = f.WindowRect(ScreenRect(o));
  // A switch: a rounded track, the knob at the right and the track lit when on.
  const float h = std::min(r.w, r.z * 0.55f) * 0.7f;
  // A 60 x 40 rect gives h = min(40, 33) * 0.7 = 23.1 and w = min(54, 46.2) = 46.2. The caps keep
  // the switch inside narrow or flat rects.
  const float w = std::min(r.z * 0.9f, h * 2.0f);
  const ImVec2 a(r.x + (r.z - w) * 0.5f, r.y + (r.w - h) * 0.5f), b(a.x + w, a.y + h);
  f.list->AddRectFilled(a, b, Colour(toggle.isOn() ? kAccent : kTrackBack), h * 0.5f);
  const float knob = h * 0.4f;
  const float cx = toggle.isOn() ? b.x - h * 0.5f : a.x + h * 0.5f;
  f.list->AddCircleFilled(ImVec2(cx, (a.y + b.y) * 0.5f), knob, Colour(kKnob), 24);
}

void UiPainter::DrawDropdownChevron(Frame& f, GameObject& o) {
  const ImVec4 r = f.WindowRect(ScreenRect(o));
  const float s = std::min(r.w * 0.18f, 10 * f.scale);
  const ImVec2 c(r.x + r.z - r.w * 0.45f, r.y + r.w * 0.5f);
  // DrawElement() calls this for elements that have a Dropdown, so the right side isn't null and
  // an empty openList_ can't match it.
  const bool open = openList_.get() == o.GetComponent<Dropdown>();
  if (open)
    f.list->AddTriangleFilled(ImVec2(c.x - s, c.y + s * 0.5f), ImVec2(c.x + s, c.y + s * 0.5f),
                              ImVec2(c.x, c.y - s * 0.6f), Colour(kKnob));
  else
    f.list->AddTriangleFilled(ImVec2(c.x - s, c.y - s * 0.5f), ImVec2(c.x + s, c.y - s * 0.5f),
                              ImVec2(c.x, c.y + s * 0.6f), Colour(kKnob));
}

// --- list choices ----------------------------------------------------------------------------

namespace {

// The rect of option i of an open list: under the control, or above it when the screen ends.
Rect OptionRect(const Dropdown& d, int i, Vec2 screen) {
  const Rect r = ScreenRect(d.gameObject());
  const float h = std::max(r.height, 40.0f);
  const int n = static_cast<int>(d.options.size());
  // The list opens upward when it would cross the bottom and fits above; if neither side fits, it
  // goes down. With y 100, height 40, 4 options and a screen 720 high, 100 - 160 < 0 and 140 + 160
  // <= 720, so option 0 sits at y 140 and option 3 at 260.
  const bool above =
      r.y - h * static_cast<float>(n) < 0 && r.y + r.height + h * static_cast<float>(n) <= screen.y;
  const float y = above ? r.y + r.height + h * static_cast<float>(i) : r.y - h * static_cast<float>(i + 1);
  return {r.x, y, r.width, h};
}

// Climbs to the root because FitCanvases() sizes root canvases; a root without a Canvas falls back
// to the default size.
Vec2 CanvasScreen(const GameObject& o) {
  const GameObject* top = &o;
  while (top->transform().parent()) top = top->transform().parent();
  const Canvas* c = top->GetComponent<Canvas>();
  return c ? c->screenSize : kDefaultScreenSize;
}

}  // namespace

void UiPainter::DrawOpenList(Frame& f) {
  const Dropdown& d = *openList_;
  const Vec2 screen = CanvasScreen(d.gameObject());
  const Text* label = nullptr;
  if (GameObject* l = d.gameObject().transform().Find("Label")) label = l->GetComponent<Text>();
  const float px = static_cast<float>(label ? label->fontSize : 24) * f.scale;
  for (int i = 0; i < static_cast<int>(d.options.size()); ++i) {
    const Rect r = OptionRect(d, i, screen);
    const ImVec4 w = f.WindowRect(r);
    const bool chosen = i == d.value();
    // Both are in canvas pixels, the space TakePress() tests in, so the row lit here is the one a
    // press at that point picks.
    const bool under = r.Contains(f.pointer);
    Vec4 back = kListBack;
    if (under) back = Vec4(0.22f, 0.24f, 0.3f, 0.98f);
    f.list->AddRectFilled(ImVec2(w.x, w.y), ImVec2(w.x + w.z, w.y + w.w), Colour(back));
    if (chosen)
      f.list->AddRectFilled(ImVec2(w.x, w.y), ImVec2(w.x + 4 * f.scale, w.y + w.w), Colour(kAccent));
    ImFont* font = FontFor(px, false);
    const std::string& text = d.options[static_cast<size_t>(i)];
    const ImVec2 size = font->CalcTextSizeA(px, 1e9f, 0, text.c_str());
    f.list->AddText(font, px,
                    ImVec2(std::round(w.x + (w.z - size.x) * 0.5f), std::round(w.y + (w.w - px) * 0.5f)),
                    Colour(chosen ? kAccent : Vec4(0.94f, 0.95f, 0.97f, 1)), text.c_str());
  }
}

bool UiPainter::TakePress(World& world, Vec2 canvasPoint) {
  // An active open list takes the press whatever lies beneath it, matching its place on top of the
  // drawing. If its dropdown has gone inactive, the handle is cleared further down and the press
  // is handled as if no list were open.
  if (Dropdown* open = openList_.get(); open && open->isActiveAndEnabled()) {
    const Vec2 screen = CanvasScreen(open->gameObject());
    for (int i = 0; i < static_cast<int>(open->options.size()); ++i) {
      if (!OptionRect(*open, i, screen).Contains(canvasPoint)) continue;
      // Cleared before SetValue(), so code that runs inside that call already sees listOpen() as
      // false.
      openList_ = {};
      open->SetValue(i);
      return true;
    }
    openList_ = {};
    return true;  // a press beside an open list only closes it
  }
  openList_ = {};
  UiSystem* ui = world.FindSystem<UiSystem>();
  GameObject* hit = ui ? ui->ElementAt(canvasPoint) : nullptr;
  GameObject* receiver = hit ? PointerReceiver(*hit) : nullptr;
  Dropdown* d = receiver ? receiver->GetComponent<Dropdown>() : nullptr;
  // False leaves the press to the normal UI routing. A dropdown without options has no rows to
  // show, so it goes that way too.
  if (!d || !d->IsUsable() || d->options.empty()) return false;
  openList_ = Handle<Dropdown>(*d);
  return true;
}

}  // namespace velkaro
