// The game's window: SDL2 with an OpenGL 3.3 core context (GLEW loads the functions), resizable,
// high-DPI aware, with a fullscreen toggle and vsync where the driver offers it.
#pragma once

#include <memory>
#include <string>

#include "base/math.h"

struct SDL_Window;

namespace velkaro {

struct WindowOptions {
  std::string title = "Velkaro";
  glm::ivec2 size{1280, 720};  // in screen units; the drawable may have more pixels (high DPI)
  bool vsync = true;
  bool fullscreen = false;
};

class GameWindow {
 public:
  // The window, or null with the reason in `error` (no display, no GL 3.3).
  static std::unique_ptr<GameWindow> Open(const WindowOptions& options, std::string& error);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // Pixels of the framebuffer the renderer draws into.
  glm::ivec2 drawableSize() const;
  // Window coordinates (mouse and finger events) to drawable pixels.
  float pixelsPerPoint() const;
  void Swap();
  void ToggleFullscreen();
  bool vsync() const { return vsync_; }
  SDL_Window* sdl() const { return window_; }

 private:
  GameWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool vsync_ = false;
};

}  // namespace velkaro
