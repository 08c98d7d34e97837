// PNG files of pictures: screenshots, and the reference pictures the window tests compare with.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/gl/pictures.h"

namespace velkaro {

// Writes an RGBA picture (rows top first) as an 8-bit RGBA PNG; an error text on failure.
std::optional<std::string> WritePng(const std::filesystem::path& path, const Picture& picture);
// Reads any PNG as RGBA (rows top first); an error text on failure.
std::optional<std::string> ReadPng(const std::filesystem::path& path, Picture& out);

// The window's framebuffer as a picture (needs the GL context current).
Picture ReadWindowPixels(glm::ivec2 size);

}  // namespace velkaro
