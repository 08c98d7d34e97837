/*
 * Moves 8-bit RGBA pictures between memory, PNG files and the window, using libpng's simplified
 * API and glReadPixels. Both file functions report a failure as text that names the path, and an
 * empty optional means success. Pictures hold their top row first, so the window's pixels are
 * flipped on the way in and can go straight to WritePng.
 */
#include "platform/gl/png_file.h"

#include <GL/glew.h>
#include <png.h>

#include <cstring>

namespace velkaro {

std::optional<std::string> WritePng(const std::filesystem::path& path, const Picture& picture) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // The PNG is written beside the target and then renamed over it, so a failed write leaves an
  // existing file as it was.
  const std::filesystem::path tmp = path.string() + ".tmp";
  if (!png_image_write_to_file(&image, tmp.c_str(), 0, picture.rgba.data(), 0, nullptr)) {
    return "cannot write " + path.string() + ": " + image.message;
  }
  std::error_code error;
  std::filesystem::rename(tmp, path, error);
  if (error) return "cannot write " + path.string() + ": " + error.message();
  return std::nullopt;
}

std::optional<std::string> ReadPng(const std::filesystem::path& path, Picture& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return path.string() + ": " + image.message;
  image.format = PNG_FORMAT_RGBA;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // PNG_IMAGE_SIZE depends on the format, so the format has to be set first.
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
    return path.string() + ": " + image.message;
  }
  return std::nullopt;
}

Picture ReadWindowPixels(glm::ivec2 size) {
  Picture p;
  p.width = size.x;
  p.height = size.y;
  std::vector<std::uint8_t> flipped(static_cast<size_t>(size.x * size.y * 4));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  p.rgba.resize(flipped.size());
  const size_t row = static_cast<size_t>(size.x) * 4;
  for (int y = 0; y < size.y; ++y)
    std::memcpy(&p.rgba[static_cast<size_t>(y) * row], &flipped[static_cast<size_t>(size.y - 1 - y) * row],
                row);
  // The framebuffer's alpha is not wanted here: each pixel becomes opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  return p;
}

}  // namespace velkaro
