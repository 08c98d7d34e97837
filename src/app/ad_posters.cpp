// Sections: the raster | the scenery | the posters
#include "app/ad_posters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scenes/adverts.h"

namespace velkaro {

namespace {

// --- the raster --------------------------------------------------------------------------------

// A picture being painted, y down from the top, with coverage-blended shapes.
struct Raster {
  // A reference: strokes land in the caller's Picture, which has to outlive the Raster.
  Picture& p;

  // Pixels outside the picture are dropped here, so shapes may hang over an edge without clipping
  // themselves.
  void Put(int x, int y, Vec3 c, float alpha) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height || alpha <= 0) return;
    std::uint8_t* px = &p.rgba[static_cast<size_t>((y * p.width + x) * 4)];
    for (int i = 0; i < 3; ++i) {
      const float old = px[i] / 255.0f;
      // The clamp matters because callers pass colours outside 0..1; RoadScene's later cars can
      // have negative channels. White at alpha 0.25 over black gives 63.75, stored as 64.
      px[i] =
          static_cast<std::uint8_t>(std::lround(255 * std::clamp(old + (c[i] - old) * alpha, 0.0f, 1.0f)));
    }
    px[3] = 255;
  }
  // Top to bottom, from `top` at y0 to `bottom` at y1.
  void Gradient(float y0, float y1, Vec3 top, Vec3 bottom) {
    // Rows run from the one containing y0 up to y1 rounded up, so bands meeting at a fraction
    // leave no gap. With a horizon at 121.5 the sky paints row 121 and the ground, painted later,
    // paints it again.
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(p.height, static_cast<int>(std::ceil(y1)));
         ++y) {
      // The first row can start above y0, which would make t negative without the clamp. The lower
      // limit of 1 on the height avoids a division by zero for an empty band.
      const float t = std::clamp((static_cast<float>(y) - y0) / std::max(1.0f, y1 - y0), 0.0f, 1.0f);
      for (int x = 0; x < p.width; ++x) Put(x, y, top + (bottom - top) * t, 1);
    }
  }
  void Disc(float cx, float cy, float r, Vec3 c, float alpha = 1) {
    for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y)
      for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
        // Measured from the pixel's centre, giving a rim one pixel wide: for r = 10, coverage is 1
        // at d = 9.5, 0.5 at d = 10 and 0 at d = 10.5.
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
        Put(x, y, c, alpha * std::clamp(r - d + 0.5f, 0.0f, 1.0f));
      }
  }
  // A polygon filled by scanlines, four samples a row for soft edges.
  void Polygon(const std::vector<Vec2>& points, Vec3 c, float alpha = 1) {
    float top = 1e9f, bottom = -1e9f;
    for (const Vec2& v : points) top = std::min(top, v.y), bottom = std::max(bottom, v.y);
    for (int y = std::max(0, static_cast<int>(top)); y <= std::min(p.height - 1, static_cast<int>(bottom));
         ++y) {
      // Coverage is summed over the whole row before anything is painted. Blending four
      // quarter-strength samples one after another would reach only about 68 % (1 - 0.75^4) inside
      // the shape.
      std::vector<float> cover(static_cast<size_t>(p.width), 0);
      for (int s = 0; s < 4; ++s) {
        const float sy = static_cast<float>(y) + (static_cast<float>(s) + 0.5f) / 4;
        std::vector<float> xs;
        for (size_t i = 0; i < points.size(); ++i) {
          const Vec2 a = points[i], b = points[(i + 1) % points.size()];
          // An edge counts when its ends lie on different sides of the sample line, with a point
          // on the line counted as above. A shared corner is thus not counted twice by an edge
          // passing through it, horizontal edges drop out before the division, and the closed
          // outline yields an even number of crossings.
          if ((a.y <= sy) != (b.y <= sy)) xs.push_back(a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings are taken in pairs, entry then exit, so the space between two pairs
        // stays unpainted.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
          for (int x = std::max(0, static_cast<int>(xs[i]));
               x <= std::min(p.width - 1, static_cast<int>(xs[i + 1])); ++x) {
            // The part of this pixel inside the span. It can come out negative at the left border,
            // where a span ending at -0.5 still truncates to pixel 0, hence the limit at 0 below.
            const float l = std::max(xs[i], static_cast<float>(x)),
                        r = std::min(xs[i + 1], static_cast<float>(x + 1));
            cover[static_cast<size_t>(x)] += std::max(0.0f, r - l) / 4;
          }
      }
      for (int x = 0; x < p.width; ++x) Put(x, y, c, alpha * cover[static_cast<size_t>(x)]);
    }
  }
};

// --- the scenery -------------------------------------------------------------------------------

struct Scenery {
  // MapScenery fills these by position, so their order must match its table. The far colour paints
  // the hills and is mixed half and half into the ground at the horizon.
  Vec3 skyTop, skyHorizon, far, ground, road;
};

// The maps' colours, by map id: sand, green hills, concrete, pine and granite, red rock.
Scenery MapScenery(int id) {
  static const std::array<Scenery, 5> kMaps{{
      {{0.28f, 0.52f, 0.85f},
       {0.98f, 0.80f, 0.55f},
       {0.85f, 0.62f, 0.38f},
       {0.93f, 0.78f, 0.52f},
       {0.36f, 0.33f, 0.32f}},
      {{0.30f, 0.58f, 0.92f},
       {0.80f, 0.90f, 0.98f},
       {0.28f, 0.55f, 0.30f},
       {0.45f, 0.72f, 0.35f},
       {0.30f, 0.30f, 0.32f}},
      {{0.35f, 0.45f, 0.62f},
       {0.78f, 0.80f, 0.84f},
       {0.55f, 0.56f, 0.60f},
       {0.66f, 0.67f, 0.70f},
       {0.24f, 0.25f, 0.27f}},
      {{0.20f, 0.38f, 0.70f},
       {0.75f, 0.82f, 0.90f},
       {0.50f, 0.52f, 0.58f},
       {0.18f, 0.38f, 0.24f},
       {0.28f, 0.28f, 0.30f}},
      {{0.25f, 0.40f, 0.80f},
       {0.98f, 0.70f, 0.45f},
       {0.72f, 0.30f, 0.18f},
       {0.82f, 0.48f, 0.30f},
       {0.34f, 0.28f, 0.26f}},
  }};
  // Wraps ids past the table and takes negative ones as 0: 5 gives the first scenery, 7 the third.
  // Poster relies on this when it passes an advert's index.
  return kMaps[static_cast<size_t>(std::max(0, id)) % kMaps.size()];
}

// A low car seen from behind-above, `w` wide, its bottom centre at (x, y).
void CarFromBehind(Raster& r, float x, float y, float w, Vec3 paint) {
  // All heights are subtracted from y, since y grows downwards. Body, cabin and rear window are
  // painted in that order, each over the one before.
  const float h = w * 0.42f;
  r.Polygon({{x - w * 0.5f, y - h * 0.15f},
             {x + w * 0.5f, y - h * 0.15f},
             {x + w * 0.45f, y - h * 0.6f},
             {x - w * 0.45f, y - h * 0.6f}},
            paint);
  r.Polygon({{x - w * 0.33f, y - h * 0.6f},
             {x + w * 0.33f, y - h * 0.6f},
             {x + w * 0.25f, y - h},
             {x - w * 0.25f, y - h}},
            paint * 0.75f);
  r.Polygon({{x - w * 0.27f, y - h * 0.64f},
             {x + w * 0.27f, y - h * 0.64f},
             {x + w * 0.21f, y - h * 0.94f},
             {x - w * 0.21f, y - h * 0.94f}},
            {0.12f, 0.14f, 0.18f});
  // Mirrors one wheel and one lamp to both sides. The wheels come after the body because their
  // tops, at 0.2 h, overlap its lower edge at 0.15 h.
  for (const float side : {-1.0f, 1.0f}) {
    r.Polygon({{x + side * w * 0.5f, y},
               {x + side * w * 0.32f, y},
               {x + side * w * 0.32f, y - h * 0.2f},
               {x + side * w * 0.5f, y - h * 0.2f}},
              {0.06f, 0.06f, 0.07f});
    r.Disc(x + side * w * 0.36f, y - h * 0.38f, w * 0.045f, {1.0f, 0.15f, 0.1f});  // tail lamps
  }
}

// A coupe from the side, `w` long, its wheels standing on y, centred on x.
void CarFromSide(Raster& r, float x, float y, float w, Vec3 paint) {
  const float h = w * 0.3f;
  r.Polygon({{x - w * 0.5f, y - h * 0.25f},
             {x - w * 0.48f, y - h * 0.55f},
             {x - w * 0.2f, y - h * 0.62f},
             {x - w * 0.05f, y - h},
             {x + w * 0.22f, y - h},
             {x + w * 0.34f, y - h * 0.62f},
             {x + w * 0.5f, y - h * 0.5f},
             {x + w * 0.5f, y - h * 0.25f}},
            paint);
  r.Polygon({{x - w * 0.15f, y - h * 0.64f},
             {x - w * 0.02f, y - h * 0.93f},
             {x + w * 0.2f, y - h * 0.93f},
             {x + w * 0.29f, y - h * 0.64f}},
            {0.12f, 0.14f, 0.18f});
  // The dark tyre goes first and the hub, half its radius, on top.
  for (const float wx : {-0.3f, 0.32f}) {
    r.Disc(x + w * wx, y - h * 0.22f, h * 0.26f, {0.06f, 0.06f, 0.07f});
    r.Disc(x + w * wx, y - h * 0.22f, h * 0.13f, {0.7f, 0.72f, 0.75f});
  }
}

// Sky, sun, far hills, ground, and a road running to the horizon; then `cars` on it.
void RoadScene(Raster& r, const Scenery& s, int cars, Vec3 paint, float seed) {
  const float W = static_cast<float>(r.p.width), H = static_cast<float>(r.p.height);
  const float horizon = H * 0.45f;
  r.Gradient(0, horizon, s.skyTop, s.skyHorizon);
  // The seed shifts the sun between 60 and 80 % of the width. No random source is used in the
  // scene, so the same arguments give the same picture.
  r.Disc(W * (0.7f + 0.1f * std::sin(seed)), horizon * 0.45f, H * 0.09f, {1.0f, 0.95f, 0.8f}, 0.95f);
  // The outline starts and ends on the horizon, which closes the hills along a flat base; the 13
  // points between rise 6 to 14 % of the picture's height.
  std::vector<Vec2> hills{{0, horizon}};
  for (int i = 0; i <= 12; ++i) {
    const float x = W * static_cast<float>(i) / 12;
    hills.push_back(
        {x, horizon - H * (0.06f + 0.08f * std::fabs(std::sin(seed * 3 + static_cast<float>(i) * 1.7f)))});
  }
  hills.push_back({W, horizon});
  r.Polygon(hills, s.far);
  r.Gradient(horizon, H, s.far * 0.5f + s.ground * 0.5f, s.ground);
  const float vx = W * 0.5f;
  r.Polygon({{vx - 6, horizon}, {vx + 6, horizon}, {W * 0.85f, H}, {W * 0.15f, H}}, s.road);
  for (int i = 0; i < 6; ++i) {  // centre dashes, longer towards the viewer
    // The power bunches dashes near the horizon to suggest distance: the first covers about 2 % of
    // the ground's height, the last about 12 %.
    const float t0 = std::pow(static_cast<float>(i) / 6, 1.6f),
                t1 = std::pow((static_cast<float>(i) + 0.5f) / 6, 1.6f);
    const float y0 = horizon + (H - horizon) * t0, y1 = horizon + (H - horizon) * t1;
    const float w0 = 1 + 5 * t0, w1 = 1 + 5 * t1;
    r.Polygon({{vx - w0, y0}, {vx + w0, y0}, {vx + w1, y1}, {vx - w1, y1}}, {0.95f, 0.92f, 0.8f});
  }
  for (int i = 0; i < cars; ++i) {
    // Car 0 stands nearest the viewer. Four cars get t = 0.87, 0.79, 0.71 and 0.63, and widths
    // from about 110 down to 65 pixels.
    const float t = 0.55f + 0.4f * static_cast<float>(cars - i) / static_cast<float>(cars + 1);
    const float y = horizon + (H - horizon) * t;
    // Even cars go left of the centre line and odd ones right, by an offset that grows with the
    // distance below the horizon as the road does.
    const float x = vx + (static_cast<float>(i % 2) - 0.5f) * 0.35f * (y - horizon) * 1.4f;
    CarFromBehind(r, x, y, 40 + 190 * (t - 0.5f),
                  i == 0 ? paint : Vec3(0.85f, 0.87f, 0.9f) - paint * 0.3f * float(i));
  }
}

// --- the posters -------------------------------------------------------------------------------

Picture Blank() {
  Picture p;
  p.width = kPosterWidth;
  p.height = kPosterHeight;
  p.rgba.assign(static_cast<size_t>(p.width * p.height * 4), 255);
  return p;
}

Picture Poster(const HouseAdCreative& c, int index) {
  Picture p = Blank();
  Raster r{p};
  const Vec3 paint(c.accent);
  const std::string& name = c.picture;
  // Reads the digits after the prefix, so "ad_map_3" gives 3; std::stoi throws if no number
  // follows it.
  const auto number = [&](const char* prefix) { return std::stoi(name.substr(std::string(prefix).size())); };
  if (name.rfind("ad_map_", 0) == 0) {
    const int id = number("ad_map_");
    RoadScene(r, MapScenery(id), 1, paint, static_cast<float>(id));
  } else if (name.rfind("ad_car_", 0) == 0) {
    const float W = static_cast<float>(p.width), H = static_cast<float>(p.height);
    r.Gradient(0, H * 0.72f, Vec3(0.08f, 0.09f, 0.12f), paint * 0.35f + Vec3(0.1f));
    r.Gradient(H * 0.72f, H, Vec3(0.22f, 0.23f, 0.27f), Vec3(0.1f, 0.1f, 0.12f));
    // Painted before the car, so it brightens the backdrop and floor but not the paintwork.
    r.Disc(W * 0.5f, H * 0.2f, H * 0.5f, Vec3(1), 0.06f);  // the studio light
    CarFromSide(r, W * 0.5f, H * 0.86f, W * 0.62f, paint);
  } else {
    // Names with neither prefix land here, and one that is not listed gets a single car.
    const int cars = name == "ad_mode_bots" ? 4 : name == "ad_mode_online" ? 2 : 1;
    RoadScene(r, MapScenery(index), cars, paint, static_cast<float>(index) * 0.7f);
  }
  return p;
}

}  // namespace

void AddAdPosters(Pictures& pictures) {
  int index = 0;
  // The index counts all promotions, not just the modes, so reordering the list changes the
  // scenery behind the mode posters.
  for (const HouseAdCreative& c : HousePromotions()) pictures.Add(c.picture, Poster(c, index++));
}

}  // namespace velkaro
