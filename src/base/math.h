// The game's one math library: glm types with this game's space conventions and helpers.
//
// Space: left-handed, metres; x right, y up, z forward. Euler angles in degrees (x pitch, y yaw,
// z roll), applied roll first, then pitch, then yaw. forward = q·(0,0,1), right = q·(1,0,0),
// up = q·(0,1,0). A positive yaw turns forward (0,0,1) towards right (1,0,0).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace velkaro {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kRight{1, 0, 0};
inline constexpr Vec3 kUp{0, 1, 0};

inline Quat IdentityQuat() { return Quat(1, 0, 0, 0); }

// Rotation of `degrees` about `axis`; a positive angle about y turns z towards x (a right turn).
Quat AngleAxis(float degrees, Vec3 axis);
// Euler angles in degrees, roll first, then pitch, then yaw.
Quat Euler(Vec3 degrees);
inline Quat Euler(float x, float y, float z) { return Euler(Vec3(x, y, z)); }
// Inverse of Euler: each angle in 0..360.
Vec3 EulerAngles(Quat q);
// The rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
Quat Slerp(Quat a, Quat b, float t);  // t clamped to 0..1, shorter way
inline Vec3 Rotate(Quat q, Vec3 v) { return q * v; }
inline Vec3 Forward(Quat q) { return q * kForward; }
inline Vec3 Right(Quat q) { return q * kRight; }
inline Vec3 Up(Quat q) { return q * kUp; }

inline float Dot(Vec3 a, Vec3 b) { return glm::dot(a, b); }
inline Vec3 Cross(Vec3 a, Vec3 b) { return glm::cross(a, b); }
inline float Length(Vec3 v) { return glm::length(v); }
inline float Length(Vec2 v) { return glm::length(v); }
inline float SqrLength(Vec3 v) { return glm::dot(v, v); }
inline float Distance(Vec3 a, Vec3 b) { return glm::length(a - b); }
// Unit vector, or zero for a vector too short to have a direction.
Vec3 Normalized(Vec3 v);
Vec2 Normalized(Vec2 v);
// Spherical interpolation of directions (lengths interpolated linearly), t clamped to 0..1.
Vec3 SlerpVector(Vec3 a, Vec3 b, float t);

// --- helpers with fixed meanings used by the game logic ---
float Clamp(float v, float lo, float hi);
int Clamp(int v, int lo, int hi);
float Clamp01(float v);
float MoveTowards(float current, float target, float maxDelta);
Vec3 MoveTowards(Vec3 current, Vec3 target, float maxDelta);
float Lerp(float a, float b, float t);  // t clamped to 0..1
Vec3 Lerp(Vec3 a, Vec3 b, float t);
float InverseLerp(float a, float b, float v);   // 0 when a == b
float Repeat(float x, float length);            // wraps into [0, length)
float DeltaAngle(float current, float target);  // shortest signed difference, -180..180
float Angle(Vec3 from, Vec3 to);                // unsigned, degrees; 0 for a zero vector
float Angle(Vec2 from, Vec2 to);
float SignedAngle2(Vec2 from, Vec2 to);
float Sign(float v);  // 1 for v >= 0, else -1
// Critically damped smoothing (the spring of Game Programming Gems 4, 1.10), no speed cap.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float dt);
// Two-dimensional Perlin noise, values in 0..1 (0.5 on the integer lattice).
float Perlin(float x, float y);

}  // namespace velkaro
