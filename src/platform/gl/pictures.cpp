/*
 * Holds the UI's textures by name and draws the built-in pictures in plain memory. The Make
 * functions need no GL: each starts from a transparent Blank and paints shapes back to front
 * through Canvas::Blend, placing them as fractions of the size so a picture scales. Pictures::Add
 * turns such a picture into a texture and passes it to AddTexture, after which the catalogue owns
 * it. The methods of Pictures that create or delete textures need the GL context, the destructor
 * included.
 */
#include "platform/gl/pictures.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace velkaro {

Pictures::~Pictures() {
  for (auto& [name, texture] : textures_) glDeleteTextures(1, &texture);
}

// The picture's rgba must hold width * height * 4 bytes, since GL reads that many. Its first row
// lands at texture coordinate 0, so v runs down from the picture's top.
void Pictures::Add(std::string name, const Picture& picture) {
  unsigned texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               picture.rgba.data());
  // The minifying filter reads mipmaps; without them the texture would be incomplete and could not
  // be sampled properly.
  glGenerateMipmap(GL_TEXTURE_2D);
  AddTexture(std::move(name), texture, {picture.width, picture.height});
}

void Pictures::AddTexture(std::string name, unsigned texture, glm::ivec2) {
  auto [it, fresh] = textures_.try_emplace(std::move(name), texture);
  // try_emplace leaves an existing entry alone, so the old texture can still be deleted before its
  // id is overwritten. An id fetched earlier with Find is then stale.
  if (!fresh) {
    glDeleteTextures(1, &it->second);
    it->second = texture;
  }
}

unsigned Pictures::Find(std::string_view name) const {
  // The map's transparent std::less<> compares the string_view directly, without building a
  // string. The 0 for a missing name is an id glGenTextures never hands out.
  const auto it = textures_.find(name);
  return it == textures_.end() ? 0 : it->second;
}

namespace {

struct Canvas {
  Picture& p;
  // Mixes a colour over the pixel by its alpha and ignores points outside the picture, so shapes
  // may overhang the edges.
  void Blend(int x, int y, Vec4 c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    std::uint8_t* d = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
    for (int i = 0; i < 3; ++i) {
      const float v = static_cast<float>(d[i]) / 255.0f * (1 - c.w) + c[i] * c.w;
      d[i] = static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255));
    }
    // Alpha takes the larger value, so a translucent shape never thins what lies below. Black at
    // 0.55 over opaque white gives grey 115 with alpha still 255.
    d[3] = static_cast<std::uint8_t>(std::lround(std::max(static_cast<float>(d[3]) / 255.0f, c.w) * 255));
  }
  // A filled ellipse with a one-pixel soft edge.
  void Ellipse(float cx, float cy, float rx, float ry, Vec4 c) {
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f - cx) / rx,
                    dy = (static_cast<float>(y) + 0.5f - cy) / ry;
        // Roughly the distance to the edge in pixels, negative inside; it is exact for a circle.
        // Coverage is 0.5 - d: full from half a pixel inside, half on the edge, nothing from half
        // a pixel outside. With radii 10 and 5, a point at 1.04 times the radius has d = 0.2 and
        // gets 0.3.
        const float d = (std::sqrt(dx * dx + dy * dy) - 1) * std::min(rx, ry);
        if (d < 1) Blend(x, y, Vec4(Vec3(c), c.w * Clamp01(0.5f - d)));
      }
  }
};

Picture Blank(int size) {
  Picture p;
  p.width = p.height = size;
  p.rgba.assign(static_cast<size_t>(size * size * 4), 0);
  return p;
}

}  // namespace

Picture MakeAvatarPicture(int index, int size) {
  static constexpr std::array<Vec3, 8> kBack = {{{0.95f, 0.45f, 0.2f},
                                                 {0.2f, 0.55f, 0.95f},
                                                 {0.35f, 0.8f, 0.4f},
                                                 {0.85f, 0.3f, 0.6f},
                                                 {0.95f, 0.8f, 0.25f},
                                                 {0.5f, 0.4f, 0.9f},
                                                 {0.2f, 0.75f, 0.75f},
                                                 {0.9f, 0.25f, 0.25f}}};
  static constexpr std::array<Vec3, 4> kSkin = {
      {{0.98f, 0.84f, 0.7f}, {0.86f, 0.66f, 0.5f}, {0.62f, 0.44f, 0.32f}, {0.42f, 0.29f, 0.2f}}};
  static constexpr std::array<Vec3, 5> kHair = {{{0.1f, 0.08f, 0.07f},
                                                 {0.45f, 0.28f, 0.12f},
                                                 {0.9f, 0.75f, 0.4f},
                                                 {0.6f, 0.15f, 0.1f},
                                                 {0.85f, 0.85f, 0.9f}}};
  // Negative indices count as 0. The palettes advance at different rates, so neighbours differ in
  // more than the background: index 7 takes background 7, skin 3 and hair 2, without a fringe.
  // Index 16 gives the same look as 0.
  const int i = std::max(0, index);
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  const Vec3 back = kBack[static_cast<size_t>(i) % kBack.size()];
  const Vec3 skin = kSkin[static_cast<size_t>(i / 2) % kSkin.size()];
  const Vec3 hair = kHair[static_cast<size_t>(i / 3) % kHair.size()];
  c.Ellipse(s / 2, s / 2, s / 2 - 1, s / 2 - 1, Vec4(back, 1));
  c.Ellipse(s / 2, s * 0.95f, s * 0.36f, s * 0.3f, Vec4(back * 0.55f, 1));  // shoulders
  // Reaches from 0.15 of the height, while the face drawn over it starts at 0.24, so a cap of hair
  // shows above and a thin rim at the sides.
  c.Ellipse(s / 2, s * 0.4f, s * 0.22f, s * 0.25f, Vec4(hair, 1));          // hair behind the face
  c.Ellipse(s / 2, s * 0.46f, s * 0.19f, s * 0.22f, Vec4(skin, 1));
  c.Ellipse(s * 0.43f, s * 0.44f, s * 0.025f, s * 0.03f, Vec4(0.1f, 0.1f, 0.12f, 1));
  c.Ellipse(s * 0.57f, s * 0.44f, s * 0.025f, s * 0.03f, Vec4(0.1f, 0.1f, 0.12f, 1));
  c.Ellipse(s / 2, s * 0.56f, s * 0.06f, s * 0.02f, Vec4(0.55f, 0.2f, 0.2f, 1));
  if (i % 2 == 0) c.Ellipse(s / 2, s * 0.27f, s * 0.2f, s * 0.08f, Vec4(hair, 1));  // a fringe
  // Keep everything inside the round frame.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - s / 2, dy = static_cast<float>(y) + 0.5f - s / 2;
      const float edge = Clamp01(s / 2 - 1 - std::sqrt(dx * dx + dy * dy) + 0.5f);
      // Alpha is scaled directly because Blend can only raise it. This cuts off the shoulders,
      // which reach below the picture. At size 64 the frame's radius is 31: a pixel 30.5 from the
      // centre keeps its alpha, one at 31.5 loses it all.
      std::uint8_t& a = p.rgba[static_cast<size_t>((y * size + x) * 4 + 3)];
      a = static_cast<std::uint8_t>(std::lround(static_cast<float>(a) * edge));
    }
  return p;
}

Picture MakeDialPicture(int size) {
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  const float centre = s / 2;
  c.Ellipse(centre, centre, s / 2 - 1, s / 2 - 1, Vec4(0.04f, 0.05f, 0.07f, 0.78f));
  c.Ellipse(centre, centre, s * 0.47f, s * 0.47f, Vec4(0.09f, 0.1f, 0.13f, 0.7f));
  // Ticks: the needle's angle (counter-clockwise from up) at an engine speed is 175 - rpm / 20.
  for (int rpm = 0; rpm <= 5300; rpm += 100) {
    const bool major = rpm % 1000 == 0, half = rpm % 500 == 0;
    if (!half && rpm != 5300) continue;
    const float a = (175.0f - static_cast<float>(rpm) / 20.0f) * 3.14159265f / 180.0f;
    // At 0 rpm the angle is 175 degrees and the direction about (-0.09, 1), almost straight down;
    // at 5300 it is -90 degrees and (1, 0), to the right. A needle drawn over the dial has to use
    // the same formula.
    const Vec2 dir(-std::sin(a), -std::cos(a));  // picture rows run down
    const float outer = s * 0.455f, inner = s * (major ? 0.37f : 0.41f);
    const Vec4 colour = rpm >= 4500 ? Vec4(1, 0.22f, 0.15f, 1) : Vec4(0.9f, 0.92f, 0.95f, 1);
    const float width = s * (major ? 0.012f : 0.008f);
    // A tick is a row of small discs half a pixel apart, close enough to merge into a line with
    // round ends.
    for (float r = inner; r <= outer; r += 0.5f)
      c.Ellipse(centre + dir.x * r, centre + dir.y * r, width, width, colour);
  }
  // The red zone as an arc inside the ticks.
  for (int rpm = 4500; rpm <= 5300; rpm += 10) {
    const float a = (175.0f - static_cast<float>(rpm) / 20.0f) * 3.14159265f / 180.0f;
    const Vec2 dir(-std::sin(a), -std::cos(a));
    c.Ellipse(centre + dir.x * s * 0.36f, centre + dir.y * s * 0.36f, s * 0.012f, s * 0.012f,
              Vec4(1, 0.22f, 0.15f, 0.9f));
  }
  return p;
}

namespace {

// Pixels within `half` of the segment a..b, with a soft edge.
void Segment(Canvas& c, Vec2 a, Vec2 b, float half, Vec4 colour) {
  for (int y = 0; y < c.p.height; ++y)
    for (int x = 0; x < c.p.width; ++x) {
      const Vec2 q(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const Vec2 ab = b - a;
      // The nearest point on the segment, as a fraction from a to b. Clamping it rounds off the
      // ends, and the small floor avoids dividing by zero when a equals b, which then draws a dot.
      const float t = Clamp01(glm::dot(q - a, ab) / std::max(glm::dot(ab, ab), 1e-6f));
      const float d = glm::length(q - (a + ab * t)) - half;
      if (d < 1) c.Blend(x, y, Vec4(Vec3(colour), colour.w * Clamp01(0.5f - d)));
    }
}

void Ring(Canvas& c, float cx, float cy, float r, float half, Vec4 colour) {
  for (int y = 0; y < c.p.height; ++y)
    for (int x = 0; x < c.p.width; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
      // Distance to the circle's line, whether from inside or outside, less half the thickness;
      // the band therefore spans r - half to r + half.
      const float d = std::abs(std::sqrt(dx * dx + dy * dy) - r) - half;
      if (d < 1) c.Blend(x, y, Vec4(Vec3(colour), colour.w * Clamp01(0.5f - d)));
    }
}

}  // namespace

Picture MakePadlockPicture(int size) {
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  const Vec4 white(1);
  Ring(c, s * 0.5f, s * 0.4f, s * 0.2f, s * 0.055f, white);  // the shackle; its lower half hides
  // The body is filled in whole pixels with no soft edge. It starts at 0.42, just under the ring's
  // centre at 0.4, and so covers the ring's lower part.
  for (int y = static_cast<int>(s * 0.42f); y < static_cast<int>(s * 0.9f); ++y)
    for (int x = static_cast<int>(s * 0.2f); x < static_cast<int>(s * 0.8f); ++x) c.Blend(x, y, white);
  // The keyhole darkens the white body without making a hole, since Blend keeps the body's alpha.
  // It has to come after the body to be seen.
  c.Ellipse(s * 0.5f, s * 0.62f, s * 0.06f, s * 0.06f, Vec4(0, 0, 0, 0.55f));
  Segment(c, {s * 0.5f, s * 0.64f}, {s * 0.5f, s * 0.76f}, s * 0.03f, Vec4(0, 0, 0, 0.55f));
  return p;
}

Picture MakeArrowPicture(int size, bool right) {
  Picture p = Blank(size);
  const float s = static_cast<float>(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (static_cast<float>(x) + 0.5f) / s, v = (static_cast<float>(y) + 0.5f) / s;
      // Mirroring the coordinate lets one shape serve both directions: for the left arrow the tip
      // lies at u = 0.18.
      const float along = right ? u : 1 - u;
      // A triangle pointing along: its tip at 0.82, its base at 0.22, half as high as it is long.
      const float halfHeight = (0.82f - along) * 0.55f;
      // How far inside the nearer edge the pixel is, in pixels, negative outside. At the base the
      // half height is 0.33; past the tip it turns negative, so nothing is drawn there.
      const float d = std::min({(along - 0.22f) * s, (halfHeight - std::abs(v - 0.5f)) * s});
      if (d > -1) Canvas{p}.Blend(x, y, Vec4(1, 1, 1, Clamp01(d + 0.5f)));
    }
  return p;
}

Picture MakeSteeringWheelPicture(int size) {
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  const Vec4 white(1, 1, 1, 0.95f);
  Ring(c, s / 2, s / 2, s * 0.42f, s * 0.055f, white);
  c.Ellipse(s / 2, s / 2, s * 0.1f, s * 0.1f, white);
  // The spokes end about 0.4 from the centre, within the rim, which begins at 0.365, so no gap
  // shows.
  Segment(c, {s * 0.5f, s * 0.5f}, {s * 0.1f, s * 0.45f}, s * 0.04f, white);
  Segment(c, {s * 0.5f, s * 0.5f}, {s * 0.9f, s * 0.45f}, s * 0.04f, white);
  Segment(c, {s * 0.5f, s * 0.5f}, {s * 0.5f, s * 0.9f}, s * 0.045f, white);
  // Painted last and inside the rim's thickness, so it replaces the white there.
  c.Ellipse(s / 2, s * 0.1f, s * 0.04f, s * 0.03f, Vec4(1, 0.4f, 0.1f, 1));  // the top mark
  return p;
}

Picture MakePlaceholderPicture(int size) {
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) c.Blend(x, y, Vec4(0.3f, 0.32f, 0.36f, 1));
  c.Ellipse(s / 2, s * 0.4f, s * 0.18f, s * 0.18f, Vec4(0.75f, 0.77f, 0.8f, 1));
  // A smaller disc in the card's own colour turns the one before it into a ring.
  c.Ellipse(s / 2, s * 0.4f, s * 0.09f, s * 0.09f, Vec4(0.3f, 0.32f, 0.36f, 1));
  c.Ellipse(s / 2, s * 0.72f, s * 0.05f, s * 0.05f, Vec4(0.75f, 0.77f, 0.8f, 1));
  return p;
}

Picture MakeSignalPicture(int size, SignalState state) {
  Picture p = Blank(size);
  Canvas c{p};
  const float s = static_cast<float>(size);
  // Three bars rising to the right, standing on one line; the lit ones solid, the others faint.
  const int lit = state == SignalState::kConnected ? 3 : state == SignalState::kConnecting ? 1 : 0;
  for (int bar = 0; bar < 3; ++bar) {
    const float x0 = s * (0.12f + 0.28f * static_cast<float>(bar)), x1 = x0 + s * 0.2f;
    // The bars' tops come to 0.60, 0.35 and 0.10 of the height, and all of them end at 0.88. Bar 0
    // spans 0.12 to 0.32 across, and each next one starts 0.28 further right.
    const float top = s * (0.88f - 0.25f * static_cast<float>(bar + 1) - 0.03f);
    const Vec4 colour(1, 1, 1, bar < lit ? 1.0f : 0.3f);
    for (int y = static_cast<int>(top); y < static_cast<int>(s * 0.88f); ++y)
      for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x) c.Blend(x, y, colour);
  }
  // The cross is solid white over three faint bars, so it stands out although the colour is the
  // same.
  if (state == SignalState::kDisconnected) {
    Segment(c, {s * 0.15f, s * 0.15f}, {s * 0.85f, s * 0.85f}, s * 0.06f, Vec4(1));
    Segment(c, {s * 0.85f, s * 0.15f}, {s * 0.15f, s * 0.85f}, s * 0.06f, Vec4(1));
  }
  return p;
}

}  // namespace velkaro
