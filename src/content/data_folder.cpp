#include "content/data_folder.h"

#include <cstdlib>
#include <system_error>

namespace velkaro {

#ifndef VELKARO_SOURCE_DIR
// The build normally passes the source tree's path; without it, this file's own place in the tree
// (src/content/) gives it.
#define VELKARO_SOURCE_DIR_FROM_FILE 1
#endif

std::filesystem::path DataFolder() {
  namespace fs = std::filesystem;
  if (const char* env = std::getenv("VELKARO_DATA"); env && *env) return fs::path(env);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = exe.parent_path() / ".." / "data";
    if (fs::is_directory(beside, ec)) return beside.lexically_normal();
  }
#ifdef VELKARO_SOURCE_DIR_FROM_FILE
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "data";
#else
  return fs::path(VELKARO_SOURCE_DIR "/data");
#endif
}

}  // namespace velkaro
