// Small helpers over OpenGL 3.3 core objects: shader programs and uniform look-ups. Every call
// needs the window's context current on this thread.
#pragma once

#include <string>
#include <string_view>

#include "base/math.h"

namespace velkaro {

// A linked vertex + fragment program. Compile and link errors stop the program with the driver's
// log: our shaders are part of the binary, so a failure is a bug, not a user error.
class GlProgram {
 public:
  GlProgram() = default;
  GlProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view name);
  ~GlProgram();
  GlProgram(GlProgram&& other) noexcept;
  GlProgram& operator=(GlProgram&& other) noexcept;
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  unsigned id() const { return id_; }
  void Use() const;
  int Location(const char* uniform) const;

  void Set(const char* uniform, int value) const;
  void Set(const char* uniform, float value) const;
  void Set(const char* uniform, Vec2 value) const;
  void Set(const char* uniform, Vec3 value) const;
  void Set(const char* uniform, Vec4 value) const;
  void Set(const char* uniform, const glm::mat3& value) const;
  void Set(const char* uniform, const glm::mat4& value) const;

 private:
  unsigned id_ = 0;
};

// The GL_RENDERER string, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
std::string GlRendererName();

}  // namespace velkaro
