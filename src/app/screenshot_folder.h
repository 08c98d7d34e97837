// Where the screenshot key saves: the user's pictures folder (XDG) under velkaro/, one file per
// shot named by the time of day.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>

namespace velkaro {

// $XDG_PICTURES_DIR, else the XDG_PICTURES_DIR line of ~/.config/user-dirs.dirs, else ~/Pictures;
// with velkaro/ appended.
std::filesystem::path ScreenshotFolder();
// "velkaro-14-05-09.png" for 14:05:09 local time; "-2", "-3" … when that name is taken.
std::filesystem::path ScreenshotPath(const std::filesystem::path& folder, const std::tm& localTime);

}  // namespace velkaro
