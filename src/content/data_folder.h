// Where the game's data files (cars, maps) are.
#pragma once

#include <filesystem>

namespace velkaro {

// $VELKARO_DATA if set, else <executable dir>/../data if it exists, else the source tree's data folder.
std::filesystem::path DataFolder();

}  // namespace velkaro
