// The GLSL of the 3D pass, kept beside the code that sets its uniforms.
#pragma once

namespace velkaro::shaders {

// Holds the GLSL for lit meshes, the depth-only shadow pass, the sky and billboards. The strings
// carry no #version line, so one has to be put ahead of them for the in/out syntax to compile.
// Vertex outputs pair with fragment inputs by name and type, so both strings of a pair change
// together. For a mesh, Shadow() picks the first cascade whose end lies beyond the fragment's
// distance from the camera; past the last one the surface counts as fully lit. The summed light is
// tinted by the pattern, then faded by squared distance: at half of uFogDistance the fog's share
// is 0.25.
inline constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMatrix;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = uNormalMatrix * aNormal;
  vColor = aColor;
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

// Lighting: one sun (with cascaded shadow maps), a sky-coloured hemisphere ambient, a few point
// lights, procedural surface patterns and distance fog in the sky's colour.
inline constexpr const char* kMeshFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
out vec4 fragColor;

uniform vec4 uColor;
uniform int uPattern;        // 0 plain, 1 asphalt, 2 sand, 3 grass, 4 concrete, 5 tyre wall, 6 rock
uniform float uSmoothness;
uniform bool uDetail;        // the fine second grain and sun glints (the cheap levels leave them out)
uniform vec3 uEmission;
uniform vec3 uSunDirection;  // towards the sun
uniform vec3 uSunColor;
uniform vec3 uSkyColor;
uniform vec3 uGroundColor;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
uniform float uFogDistance;

uniform int uCascades;       // 0: no shadows
uniform sampler2DArrayShadow uShadowMap;
uniform mat4 uShadowMatrix[3];
uniform float uCascadeEnd[3];
uniform float uCascadeTexel[3];  // metres one shadow-map texel covers in each cascade
uniform int uShadowSide;     // filter taps per side
uniform float uShadowTexel;

uniform int uPointCount;
uniform vec4 uPointPosition[8];  // xyz, range
uniform vec3 uPointColor[8];

// Arithmetic only: a software rasteriser pays for every sin().
float Hash(vec2 p) {
  vec3 q = fract(vec3(p.xyx) * 0.1031);
  q += dot(q, q.yzx + 33.33);
  return fract((q.x + q.y) * q.z);
}
float Noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(Hash(i), Hash(i + vec2(1, 0)), u.x), mix(Hash(i + vec2(0, 1)), Hash(i + vec2(1, 1)), u.x), u.y);
}

vec3 Pattern(vec3 base) {
  vec2 p = vWorld.xz;
  if (uPattern == 1) return base * (0.9 + 0.12 * Noise(p * 3.0) + (uDetail ? 0.06 * Noise(p * 23.0) : 0.03));
  if (uPattern == 2)
    return base * (0.92 + 0.06 * sin(p.x * 1.3 + Noise(p * 0.4) * 6.0) + (uDetail ? 0.05 * Noise(p * 9.0) : 0.025));
  if (uPattern == 3) return base * (0.82 + 0.25 * Noise(p * 0.35) + (uDetail ? 0.08 * Noise(p * 7.0) : 0.04));
  if (uPattern == 4) {
    vec2 cell = abs(fract(p / 4.0) - 0.5);
    float joint = step(0.48, max(cell.x, cell.y));
    return base * (0.95 + (uDetail ? 0.06 * Noise(p * 5.0) : 0.03) - 0.18 * joint);
  }
  if (uPattern == 5) return mix(base, vec3(0.85), step(0.5, fract((vWorld.x + vWorld.z) * 0.5)) * 0.6);
  if (uPattern == 6) return base * (0.8 + 0.3 * Noise(vWorld.xy * 0.8 + vWorld.zy * 0.6));
  return base;
}

float Shadow(vec3 n) {
  if (uCascades == 0) return 1.0;
  float d = length(vWorld - uCameraPosition);
  int c = 0;
  while (c < uCascades && d > uCascadeEnd[c]) ++c;
  if (c >= uCascades) return 1.0;
  // Offsets in texels of the cascade, so a coarse cascade (Low's single one) has no acne either;
  // more along the normal where the sun grazes the surface.
  float grazing = 1.0 - clamp(dot(n, uSunDirection), 0.0, 1.0);
  vec4 p = uShadowMatrix[c] * vec4(vWorld + n * uCascadeTexel[c] * (1.0 + 2.0 * grazing), 1.0);
  vec3 q = p.xyz / p.w * 0.5 + 0.5;
  if (q.z >= 1.0 || any(lessThan(q.xy, vec2(0.0))) || any(greaterThan(q.xy, vec2(1.0)))) return 1.0;
  float bias = 0.0004 + 0.0002 * float(c);
  float sum = 0.0;
  float half_ = float(uShadowSide - 1) * 0.5;
  for (int y = 0; y < uShadowSide; ++y)
    for (int x = 0; x < uShadowSide; ++x) {
      vec2 o = (vec2(x, y) - half_) * uShadowTexel * 1.5;
      sum += texture(uShadowMap, vec4(q.xy + o, float(c), q.z - bias));
    }
  float lit = sum / float(uShadowSide * uShadowSide);
  // Fade the last cascade out so the shadow's far edge is not a line.
  float fade = clamp((uCascadeEnd[uCascades - 1] - d) / (uCascadeEnd[uCascades - 1] * 0.15), 0.0, 1.0);
  return mix(1.0, lit, fade);
}

void main() {
  vec4 base = uColor * vColor;
  vec3 albedo = Pattern(base.rgb);
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 toCamera = normalize(uCameraPosition - vWorld);
  float sun = max(dot(n, uSunDirection), 0.0) * Shadow(n);
  vec3 ambient = mix(uGroundColor, uSkyColor, n.y * 0.5 + 0.5) * 0.55;
  vec3 h = normalize(uSunDirection + toCamera);
  float spec = uDetail && uSmoothness > 0.0 ? pow(max(dot(n, h), 0.0), 8.0 + 120.0 * uSmoothness) * uSmoothness * 0.6 : 0.0;
  vec3 light = ambient + uSunColor * sun;
  for (int i = 0; i < uPointCount; ++i) {
    vec3 to = uPointPosition[i].xyz - vWorld;
    float range = uPointPosition[i].w;
    float fall = clamp(1.0 - length(to) / range, 0.0, 1.0);
    light += uPointColor[i] * fall * fall * max(dot(n, normalize(to)), 0.0);
  }
  vec3 color = albedo * light + uSunColor * spec * sun + uEmission;
  float dist = length(vWorld - uCameraPosition);
  float fog = clamp(dist / uFogDistance, 0.0, 1.0);
  fog = fog * fog;
  fragColor = vec4(mix(color, uFogColor, fog), base.a);
}
)";

// Writes depth as seen from the light, reading positions from the same attribute slot as
// kMeshVertex so that mesh buffers bind unchanged. For cascade c, uViewProj has to be the matrix
// the mesh shader gets as uShadowMatrix[c], or shadows land beside their casters. Shadow() maps
// -1..1 to 0..1 itself, so that matrix must not include the mapping as well: x of -1, 0 and 1
// becomes 0, 0.5 and 1.
inline constexpr const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * uModel * vec4(aPosition, 1.0); }
)";

// Empty because depth comes from gl_Position without help from the fragment stage, and there is no
// colour to write. Nothing is discarded and the vertex colour isn't read, so a half-transparent
// mesh drawn in this pass casts the same solid shadow as an opaque one.
inline constexpr const char* kShadowFragment = R"(
void main() {}
)";

// A full-screen triangle: the sky's gradient from the horizon up, and the sun's disc.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Rebuilds the view ray by unprojecting the pixel's point on the far plane and subtracting the
// camera, so uInverseViewProj must include the camera's translation. The triangle's corners are
// (-1,-1), (3,-1) and (-1,3), at depth 1.0, which a strict less-than test against a buffer cleared
// to 1 would reject. Below the horizon the ground colour is reached at up = -1/6, about 10 degrees
// down. uSunDirection must have unit length: s has no upper clamp, and 1.01 to the power 600 is
// near 390.
inline constexpr const char* kSkyFragment = R"(
in vec2 vNdc;
out vec4 fragColor;
uniform mat4 uInverseViewProj;
uniform vec3 uCameraPosition;
uniform vec3 uHorizonColor;
uniform vec3 uZenithColor;
uniform vec3 uGroundColor;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
void main() {
  vec4 far = uInverseViewProj * vec4(vNdc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - uCameraPosition);
  float up = dir.y;
  vec3 sky = up >= 0.0 ? mix(uHorizonColor, uZenithColor, pow(clamp(up, 0.0, 1.0), 0.6))
                       : mix(uHorizonColor, uGroundColor, clamp(-up * 6.0, 0.0, 1.0));
  float s = max(dot(dir, uSunDirection), 0.0);
  sky += uSunColor * (pow(s, 600.0) * 2.0 + pow(s, 12.0) * 0.18);
  fragColor = vec4(sky, 1.0);
}
)";

// Camera-facing quads, one instance each: soft round particles and the glow of lamps.
inline constexpr const char* kBillboardVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCenterSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
out float vSize;
void main() {
  vec3 p = aCenterSize.xyz + (uCameraRight * aCorner.x + uCameraUp * aCorner.y) * aCenterSize.w;
  vCorner = aCorner;
  vColor = aColor;
  vSize = aCenterSize.w;
  gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Alpha falls from 1 at the centre to 0 at radius 1 and beyond. uHardness must stay above zero,
// since pow(0, y) is undefined otherwise. EyeDepth() undoes the perspective depth curve: d = 0
// gives the near distance, d = 1 the far one. 1.0 / gl_FragCoord.w is the fragment's own eye
// distance, so a puff of size 1 that lies 0.3 in front of the scene keeps 0.3 / 0.6, half its
// alpha. texelFetch takes window pixels, so the depth copy must match the render target's size.
inline constexpr const char* kBillboardFragment = R"(
in vec2 vCorner;
in vec4 vColor;
in float vSize;
out vec4 fragColor;
uniform float uHardness;
// Soft particles: a copy of the scene's depth, so a puff thins out where it meets the ground or a
// car instead of ending in a hard line across it.
uniform bool uSoft;
uniform sampler2D uSceneDepth;
uniform vec2 uNearFar;
float EyeDepth(float d) {
  float n = uNearFar.x, f = uNearFar.y;
  return 2.0 * f * n / ((f + n) - (d * 2.0 - 1.0) * (f - n));
}
void main() {
  float r = length(vCorner);
  float a = clamp(1.0 - r, 0.0, 1.0);
  a = pow(a, uHardness);
  if (uSoft) {
    float scene = EyeDepth(texelFetch(uSceneDepth, ivec2(gl_FragCoord.xy), 0).r);
    a *= clamp((scene - 1.0 / gl_FragCoord.w) / max(0.25, 0.6 * vSize), 0.0, 1.0);
  }
  fragColor = vec4(vColor.rgb, vColor.a * a);
}
)";

}  // namespace velkaro::shaders
