// Shared helpers for the profile store tests: a scratch profile folder, raw file access and child
// processes that stand in for a second run (or a crashed run) of the game.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/log.h"
#include "platform/prefs/prefs_store.h"

namespace velkaro::test {

namespace fs = std::filesystem;

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Runs `body` in a forked child and returns its exit status (or 128 + signal). The child leaves with
// _exit, so nothing of the parent (gtest state, destructors, buffered streams) runs twice.
inline int RunInChild(const std::function<int()>& body) {
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A fresh folder per test, removed afterwards (permissions restored first so removal works).
class ProfileFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "velkaro-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    folder_ = root_ / "profile";
    log_.SetEcho(false);
  }

  void TearDown() override {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      ::chmod(it->path().c_str(), 0700);
    }
    ::chmod(root_.c_str(), 0700);
    fs::remove_all(root_, ec);
  }

  fs::path File() const { return folder_ / "prefs.json"; }
  // The temporary files that saves left behind (each save's has a name of its own).
  std::vector<fs::path> Temps() const {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec))
      if (entry.path().filename().string().rfind("prefs.json.tmp-", 0) == 0) found.push_back(entry.path());
    return found;
  }
  // What a killed save leaves: a temporary file of that pattern.
  fs::path LeftoverTemp() const { return folder_ / "prefs.json.tmp-k1ll3d"; }
  fs::path DamagedCopy(int n) const { return folder_ / ("prefs.json.damaged-" + std::to_string(n)); }

  fs::path root_;
  fs::path folder_;
  Log log_;
  LogCapture capture_{log_};
};

}  // namespace velkaro::test
