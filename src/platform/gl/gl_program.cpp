/*
 * Builds a shader program from two source strings and passes values to its uniforms. The
 * constructor compiles both stages, links them and keeps the program's id; a move hands that id on
 * and leaves 0 behind, so the emptied object deletes nothing. Use has to run before Set, because
 * the glUniform calls write to whichever program is current, while Location asks this object's own
 * program.
 */
#include "platform/gl/gl_program.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <utility>

namespace velkaro {

namespace {

unsigned Compile(unsigned kind, std::string_view source, std::string_view name) {
  const unsigned shader = glCreateShader(kind);
  const std::string text = "#version 330 core\n" + std::string(source);
  const char* p = text.c_str();
  glShaderSource(shader, 1, &p, nullptr);
  glCompileShader(shader);
  int ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    std::fprintf(stderr, "velkaro: the %.*s %s shader does not compile:\n%s\n", static_cast<int>(name.size()),
                 name.data(), kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
    std::abort();
  }
  return shader;
}

}  // namespace

GlProgram::GlProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view name) {
  const unsigned vs = Compile(GL_VERTEX_SHADER, vertexSource, name);
  const unsigned fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, name);
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  // Deleting an attached shader only marks it; GL frees it once the program holding it is deleted.
  glDeleteShader(vs);
  glDeleteShader(fs);
  int ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096];
    glGetProgramInfoLog(id_, sizeof log, nullptr, log);
    std::fprintf(stderr, "velkaro: the %.*s program does not link:\n%s\n", static_cast<int>(name.size()),
                 name.data(), log);
    std::abort();
  }
}

GlProgram::~GlProgram() {
  if (id_) glDeleteProgram(id_);
}

GlProgram::GlProgram(GlProgram&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

GlProgram& GlProgram::operator=(GlProgram&& other) noexcept {
  // Without this check a self-move would delete the program and keep its dead id.
  if (this != &other) {
    if (id_) glDeleteProgram(id_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void GlProgram::Use() const { glUseProgram(id_); }
// Gives -1 for a name that is not an active uniform, and glUniform ignores location -1, so a Set
// with a misspelt name does nothing and raises no error.
int GlProgram::Location(const char* uniform) const { return glGetUniformLocation(id_, uniform); }
void GlProgram::Set(const char* u, int v) const { glUniform1i(Location(u), v); }
void GlProgram::Set(const char* u, float v) const { glUniform1f(Location(u), v); }
void GlProgram::Set(const char* u, Vec2 v) const { glUniform2f(Location(u), v.x, v.y); }
void GlProgram::Set(const char* u, Vec3 v) const { glUniform3f(Location(u), v.x, v.y, v.z); }
void GlProgram::Set(const char* u, Vec4 v) const { glUniform4f(Location(u), v.x, v.y, v.z, v.w); }
void GlProgram::Set(const char* u, const glm::mat3& v) const {
  // glm stores matrices by column, as GL expects, hence no transpose.
  glUniformMatrix3fv(Location(u), 1, GL_FALSE, glm::value_ptr(v));
}
void GlProgram::Set(const char* u, const glm::mat4& v) const {
  glUniformMatrix4fv(Location(u), 1, GL_FALSE, glm::value_ptr(v));
}

std::string GlRendererName() {
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  return name ? name : "unknown";
}

}  // namespace velkaro
