// A throwaway redis-server for a test: on a free port, in a temporary folder, nothing saved; gone
// with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/free_udp_port.h"

namespace velkaro {

// Runs redis-server as a child process and waits until its port accepts a connection, for ten
// seconds at most. The constructor returns either way, so a test asks running() before it relies
// on url(). The destructor kills the child and deletes its folder, which is why copies are ruled
// out.
class RedisServer {
 public:
  RedisServer() {
    port_ = FreeLoopbackPort(SOCK_STREAM);
    dir_ = std::filesystem::temp_directory_path() /
           ("velkaro-redis-" + std::to_string(getpid()) + "-" + std::to_string(port_));
    std::filesystem::create_directories(dir_);
    const std::string port = std::to_string(port_), dir = dir_.string();
    pid_ = fork();
    if (pid_ == 0) {
      execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", dir.c_str(), "--logfile", (dir + "/log").c_str(), nullptr);
      // Reached only when execlp fails. _exit skips the exit handlers the child inherited from the
      // test process.
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until && !Answers())
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~RedisServer() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process this user may
    // signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    // With an error_code remove_all reports a failed deletion there instead of throwing out of a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  bool running() const { return Answers(); }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  bool Answers() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  }

  int port_ = 0;
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

}  // namespace velkaro
