/*
 * Supplies rotation, vector, scalar, smoothing and noise helpers. Angles go in and out in degrees
 * and become radians only for the trigonometry. Vectors too short to have a direction normalise to
 * zero, and LookRotation and SlerpVector test for that zero to pick a fallback. The functions keep
 * no state; SmoothDamp's velocity lives with the caller between calls.
 */
#include "base/math.h"

#include <algorithm>
#include <cmath>

namespace velkaro {

Quat AngleAxis(float degrees, Vec3 axis) { return glm::angleAxis(degrees * kDeg2Rad, Normalized(axis)); }

// The rightmost factor acts first: roll, then pitch, then yaw. EulerAngles undoes exactly this
// order, so the two must change together.
Quat Euler(Vec3 d) {
  const Quat yaw = glm::angleAxis(d.y * kDeg2Rad, kUp);
  const Quat pitch = glm::angleAxis(d.x * kDeg2Rad, kRight);
  const Quat roll = glm::angleAxis(d.z * kDeg2Rad, kForward);
  return yaw * pitch * roll;
}

// fmod keeps the sign, so -90 stays -90 and then becomes 270. A tiny negative such as -1e-6 plus
// 360 rounds to 360 in float, which the last test turns into 0.
static float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  return a >= 360.0f ? 0.0f : a;
}

Vec3 EulerAngles(Quat q) {
  const Vec3 f = q * kForward;
  const Vec3 r = q * kRight;
  const Vec3 u = q * kUp;
  const float sinPitch = Clamp(-f.y, -1.0f, 1.0f);
  const float pitch = std::asin(sinPitch);
  float yaw;
  float roll;
  if (std::abs(sinPitch) < 0.9999f) {
    yaw = std::atan2(f.x, f.z);
    // Both terms carry the same cos(pitch) factor, which cancels in atan2. Near straight up or
    // down it vanishes, hence the limit above.
    roll = std::atan2(r.y, u.y);
  } else {
    // Looking straight up or down: yaw and roll share an axis; put it all in yaw.
    yaw = std::atan2(-r.z, r.x);
    roll = 0;
  }
  return {Wrap360(pitch * kRad2Deg), Wrap360(yaw * kRad2Deg), Wrap360(roll * kRad2Deg)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  const Vec3 f = Normalized(forward);
  if (SqrLength(f) == 0) return IdentityQuat();
  Vec3 r = Normalized(Cross(up, f));
  // Reached when `up` is zero or parallel to the view direction. The 0.9 test picks an axis well
  // away from f, so this cross product cannot vanish.
  if (SqrLength(r) == 0) r = Normalized(Cross(std::abs(f.y) < 0.9f ? kUp : kRight, f));
  const Vec3 u = Cross(f, r);
  return glm::normalize(glm::quat_cast(glm::mat3(r, u, f)));
}

Quat Slerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  // q and -q are the same rotation; flipping one when the dot is negative takes the shorter arc.
  if (glm::dot(a, b) < 0) b = -b;
  return glm::normalize(glm::slerp(a, b, t));
}

Vec3 Normalized(Vec3 v) {
  const float len = Length(v);
  return len > 1e-5f ? v / len : Vec3(0);
}

Vec2 Normalized(Vec2 v) {
  const float len = Length(v);
  return len > 1e-5f ? v / len : Vec2(0);
}

// Turns the direction by t of the angle between a and b and blends the length separately: halfway
// from (2,0,0) to (0,4,0) is length 3 at 45 degrees. Without two directions there is no angle, so
// plain Lerp takes over.
Vec3 SlerpVector(Vec3 a, Vec3 b, float t) {
  t = Clamp01(t);
  const float la = Length(a);
  const float lb = Length(b);
  const Vec3 na = Normalized(a);
  const Vec3 nb = Normalized(b);
  const float len = la + (lb - la) * t;
  if (SqrLength(na) == 0 || SqrLength(nb) == 0) return Lerp(a, b, t);
  const float cosAngle = Clamp(Dot(na, nb), -1.0f, 1.0f);
  const float angle = std::acos(cosAngle);
  if (angle < 1e-4f) return Normalized(Lerp(na, nb, t)) * len;
  Vec3 axis = Cross(na, nb);
  if (SqrLength(axis) < 1e-12f) {
    // Opposite directions: any perpendicular axis will do; pick one deterministically.
    axis = Cross(na, std::abs(na.y) < 0.9f ? kUp : kRight);
  }
  return (glm::angleAxis(angle * t, Normalized(axis)) * na) * len;
}

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

float MoveTowards(float current, float target, float maxDelta) {
  if (std::abs(target - current) <= maxDelta) return target;
  return current + (target > current ? maxDelta : -maxDelta);
}

Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta) {
  const Vec3 d = target - current;
  const float len = Length(d);
  if (len <= maxDelta || len == 0) return target;
  return current + d / len * maxDelta;
}

float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }

float InverseLerp(float a, float b, float v) {
  if (a == b) return 0;
  return Clamp01((v - a) / (b - a));
}

// floor keeps negatives in range: Repeat(-90, 360) = -90 + 360 = 270. The clamp absorbs rounding,
// so the result can equal `length`, which must be positive.
float Repeat(float x, float length) { return Clamp(x - std::floor(x / length) * length, 0.0f, length); }

// The shorter way round, above -180 and up to 180: from 10 to 350 Repeat gives 340, which becomes
// -20.
float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float Angle(Vec3 from, Vec3 to) {
  const float denom = std::sqrt(SqrLength(from) * SqrLength(to));
  if (denom < 1e-15f) return 0;
  return std::acos(Clamp(Dot(from, to) / denom, -1.0f, 1.0f)) * kRad2Deg;
}

float Angle(Vec2 from, Vec2 to) { return Angle(Vec3(from, 0), Vec3(to, 0)); }

float SignedAngle2(Vec2 from, Vec2 to) {
  const float unsignedAngle = Angle(from, to);
  return from.x * to.y - from.y * to.x >= 0 ? unsignedAngle : -unsignedAngle;
}

float Sign(float v) { return v >= 0 ? 1.0f : -1.0f; }

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  if (dt <= 0) return current;
  const float omega = 2.0f / smoothTime;
  const float x = omega * dt;
  const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((target - current > 0) == (output > target)) {
    output = target;
    velocity = 0;
  }
  return output;
}

// Aims at the nearest equivalent of the target: 350 to 10 chases 370, so the result may leave
// 0..360.
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt) {
  return SmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime, dt);
}

namespace {

// Ken Perlin's reference permutation, repeated so lookups need no wrap.
constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

int Perm(int i) { return kPermutation[i & 255]; }
// Runs from 0 to 1 with zero slope and curvature at both ends, so neighbouring cells join
// smoothly.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
// The low three hash bits choose one of eight gradients; the result is its dot product with the
// offset from the corner.
float Grad(int hash, float x, float y) {
  switch (hash & 7) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x;
    case 5:
      return -x;
    case 6:
      return y;
    default:
      return -y;
  }
}

}  // namespace

// Hashes the cell's four corners, then blends their gradient values across x and then y. The
// pattern repeats every 256 units, and the mask also handles negatives: -1 becomes 255. At whole
// coordinates offsets and weights are zero, so the result is 0.5.
float Perlin(float x, float y) {
  const float fx = std::floor(x);
  const float fy = std::floor(y);
  const int xi = static_cast<int>(static_cast<long long>(fx) & 255);
  const int yi = static_cast<int>(static_cast<long long>(fy) & 255);
  x -= fx;
  y -= fy;
  const float u = Fade(x);
  const float v = Fade(y);
  const int aa = Perm(Perm(xi) + yi);
  const int ab = Perm(Perm(xi) + yi + 1);
  const int ba = Perm(Perm(xi + 1) + yi);
  const int bb = Perm(Perm(xi + 1) + yi + 1);
  const float x1 = Lerp(Grad(aa, x, y), Grad(ba, x - 1, y), u);
  const float x2 = Lerp(Grad(ab, x, y - 1), Grad(bb, x - 1, y - 1), u);
  const float n = Lerp(x1, x2, v);  // within -1..1 for these gradients
  return Clamp01(0.5f + 0.5f * n);
}

}  // namespace velkaro
