/*
 * Opens an SDL window with an OpenGL context, loads the GL functions and gives both back on
 * destruction. Open runs the steps in the order SDL needs: video, attributes, window, context,
 * function loading, swap interval. The sizes it reports afterwards tie window coordinates to
 * framebuffer pixels.
 */
#include "platform/window/game_window.h"

#include <GL/glew.h>
#include <SDL.h>

namespace velkaro {

std::unique_ptr<GameWindow> GameWindow::Open(const WindowOptions& options, std::string& error) {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no display: ") + SDL_GetError();
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and context, so they must be set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  // Owned from here on, so each early return below runs the destructor, which copes with a missing
  // window or context.
  std::unique_ptr<GameWindow> w(new GameWindow());
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.size.x, options.size.y, flags);
  if (!w->window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->window_, w->context_);
  // Must precede glewInit: it makes GLEW load entry points that it could otherwise miss in a core
  // profile.
  glewExperimental = GL_TRUE;
  const GLenum glew = glewInit();
  // GLEW 2.2 reports "no GLX display" under EGL-only set-ups although the functions load.
  if (glew != GLEW_OK && glew != GLEW_ERROR_NO_GLX_DISPLAY) {
    error = std::string("cannot load OpenGL: ") + reinterpret_cast<const char*>(glewGetErrorString(glew));
    return nullptr;
  }
  // glewInit can leave a GL error behind; draining it keeps it from being blamed on a later call.
  while (glGetError() != GL_NO_ERROR) {
  }
  // Zero means the driver accepted the interval, so vsync() tells what was obtained, not what was
  // asked for.
  w->vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  return w;
}

GameWindow::~GameWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 GameWindow::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  // At least 1 by 1, so callers can divide by either side.
  return {std::max(1, w), std::max(1, h)};
}

float GameWindow::pixelsPerPoint() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // A window 1280 units wide with 2560 drawable pixels gives 2. The width alone decides, and the
  // factor serves both axes.
  return w > 0 ? static_cast<float>(drawableSize().x) / static_cast<float>(w) : 1.0f;
}

void GameWindow::Swap() { SDL_GL_SwapWindow(window_); }

void GameWindow::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace velkaro
