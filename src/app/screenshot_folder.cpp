/*
 * Builds paths only: the folder comes from the environment or the user-dirs file, the file name
 * from the given time and what already exists on disk, and nothing here creates either.
 */
#include "app/screenshot_folder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velkaro {

namespace {

std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::path(".");
}

// user-dirs.dirs holds shell assignments: XDG_PICTURES_DIR="$HOME/Pictures".
std::filesystem::path FromUserDirs(const std::filesystem::path& home) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::filesystem::path dirs =
      (config && *config ? std::filesystem::path(config) : home / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_PICTURES_DIR=";
    // Matches only at the start of the line, so a commented-out assignment is skipped.
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // The slash after $HOME is dropped too, because joining home with "/Pictures" would discard
    // home and give "/Pictures".
    if (value.rfind("$HOME", 0) == 0) return home / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    if (!value.empty() && value.front() == '/') return value;
  }
  // Empty when the file cannot be opened or no line gives a usable path; ScreenshotFolder then
  // falls back to Pictures.
  return {};
}

}  // namespace

std::filesystem::path ScreenshotFolder() {
  if (const char* env = std::getenv("XDG_PICTURES_DIR"); env && *env == '/')
    return std::filesystem::path(env) / "velkaro";
  const std::filesystem::path home = Home();
  std::filesystem::path pictures = FromUserDirs(home);
  if (pictures.empty()) pictures = home / "Pictures";
  return pictures / "velkaro";
}

std::filesystem::path ScreenshotPath(const std::filesystem::path& folder, const std::tm& t) {
  char name[64];
  std::snprintf(name, sizeof name, "velkaro-%02d-%02d-%02d", t.tm_hour, t.tm_min, t.tm_sec);
  std::filesystem::path path = folder / (std::string(name) + ".png");
  std::error_code error;
  // The error_code overload returns false on failure instead of throwing, so an unreadable folder
  // ends the search with the current name.
  for (int n = 2; std::filesystem::exists(path, error); ++n)
    path = folder / (std::string(name) + "-" + std::to_string(n) + ".png");
  return path;
}

}  // namespace velkaro
