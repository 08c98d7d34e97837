// A loopback TCP forwarder in front of a service that a test can take down and bring back, as a
// dropped connection would: while it is down, every connection it holds is closed and every new
// one is closed at once.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velkaro::test {

class SwitchableProxy {
 public:
  // `target` is http://127.0.0.1:PORT.
  explicit SwitchableProxy(const std::string& target);
  ~SwitchableProxy();
  SwitchableProxy(const SwitchableProxy&) = delete;
  SwitchableProxy& operator=(const SwitchableProxy&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void SetDown(bool down) { down_ = down; }

 private:
  void Accept();
  void Pump(int client);

  int targetPort_ = 0;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> down_{false};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

}  // namespace velkaro::test
