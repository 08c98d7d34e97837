#include "app/drive.h"

#include <cstdio>

namespace velkaro {

int RunDrive(const DriveOptions&) {
  std::fprintf(stderr, "velkaro: drive is not available in this build yet\n");
  return 2;
}

}  // namespace velkaro
