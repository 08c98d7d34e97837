// Runs other programs side by side and collects what they print: for commands that spread work
// over processes (each race in its own process, so that nothing one race allocates or seeds can
// reach another, and the machine's cores share the work).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velkaro {

struct ChildResult {
  // The exit code, or -1 when the program could not be started or was ended by a signal.
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error, or why the program could not be started
};

// Runs every command line (the program's path first, then its arguments; no shell) with at most
// `jobs` running at once, and returns their results in the order of `commands`. `finished` (may
// be empty) hears each command's index and result on this thread as it ends, in the order they end.
std::vector<ChildResult> RunChildren(
    const std::vector<std::vector<std::string>>& commands, int jobs,
    const std::function<void(std::size_t, const ChildResult&)>& finished = {});

// The path of the running program, for running it again.
std::string SelfExecutable();

}  // namespace velkaro
