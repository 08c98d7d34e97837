/*
 * Keeps up to a set number of child processes going from a single thread. Each command gets two
 * pipes, and the loop tops up the running set, waits until some pipe has data or has ended, and
 * appends what it reads to that command's result. A child is collected only after both its pipes
 * have ended; its slot then goes to the next command. Reading both pipes as they fill keeps a
 * child from blocking on a full one.
 */
#include "app/child_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace velkaro {

namespace {

struct Running {
  // Position in both the commands and the results, so output finds its result whatever order the
  // children end in.
  std::size_t index;
  pid_t pid;
  int out;  // read ends; -1 once at end of file
  int err;
};

// Starts one command with its standard output and error on pipes; the child's ends are closed
// here. False (and `result.err` says why) when it cannot start.
bool Start(const std::vector<std::string>& command, Running& running, ChildResult& result) {
  int out[2], err[2];
  if (command.empty()) {
    result.err = "no program to run";
    return false;
  }
  // Close-on-exec keeps these ends out of other children: a sibling holding a write end would
  // delay end of file here. The duplicates made below on standard output and error do not carry
  // the flag.
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    result.err = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write ends, or read would never report end of file.
  close(out[1]);
  close(err[1]);
  if (failed != 0) {
    result.err = "cannot start " + command[0] + ": " + std::strerror(failed);
    close(out[0]);
    close(err[0]);
    return false;
  }
  running.pid = pid;
  running.out = out[0];
  running.err = err[0];
  return true;
}

// Reads what is there; closes and forgets a pipe at its end.
void Drain(int& fd, std::string& into) {
  // One read per call: a larger backlog is left for the next poll. An interrupted read leaves the
  // pipe open for another try.
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(fd);
    fd = -1;
  }
}

}  // namespace

std::vector<ChildResult> RunChildren(const std::vector<std::vector<std::string>>& commands, int jobs,
                                     const std::function<void(std::size_t, const ChildResult&)>& finished) {
  std::vector<ChildResult> results(commands.size());
  std::vector<Running> running;
  std::size_t next = 0;
  // At least one, since zero jobs would start nothing and loop for ever.
  jobs = std::max(jobs, 1);
  auto finish = [&](std::size_t index) {
    if (finished) finished(index, results[index]);
  };

  while (next < commands.size() || !running.empty()) {
    while (next < commands.size() && static_cast<int>(running.size()) < jobs) {
      Running r{next, 0, -1, -1};
      if (Start(commands[next], r, results[next]))
        running.push_back(r);
      else
        finish(next);
      ++next;
    }
    // Empty here means that the commands still left all failed to start, so the outer loop ends.
    if (running.empty()) continue;

    std::vector<pollfd> fds;
    for (const Running& r : running) {
      if (r.out >= 0) fds.push_back({r.out, POLLIN, 0});
      if (r.err >= 0) fds.push_back({r.err, POLLIN, 0});
    }
    if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (Running& r : running) {
      for (const pollfd& p : fds) {
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (p.fd == r.out) Drain(r.out, results[r.index].out);
        if (p.fd == r.err) Drain(r.err, results[r.index].err);
      }
    }
    // A child whose pipes have both ended has exited or is about to: collect it.
    for (auto it = running.begin(); it != running.end();) {
      if (it->out >= 0 || it->err >= 0) {
        ++it;
        continue;
      }
      int status = 0;
      while (waitpid(it->pid, &status, 0) < 0 && errno == EINTR) {
      }
      // A child that exits with 3 gives 3; one ended by a signal gives -1.
      results[it->index].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      finish(it->index);
      it = running.erase(it);
    }
  }
  return results;
}

std::string SelfExecutable() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

}  // namespace velkaro
