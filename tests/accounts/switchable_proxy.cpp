/*
 * Copies bytes both ways between clients of a loopback port and the target port. One thread
 * accepts connections and starts a pump thread for each; both kinds poll in 20 ms slices, so they
 * soon notice the atomic flags set from the test's thread. Going down ends the pumps, which close
 * their sockets, but the listener stays open, so the port is the same afterwards.
 */
#include "switchable_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velkaro::test {

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

SwitchableProxy::SwitchableProxy(const std::string& target) {
  targetPort_ = std::stoi(target.substr(target.rfind(':') + 1));
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port, which getsockname reads back below.
  sockaddr_in a = Loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 64) != 0)
    throw std::runtime_error("proxy: cannot listen");
  socklen_t len = sizeof a;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

SwitchableProxy::~SwitchableProxy() {
  stopping_ = true;
  // The acceptor goes first because it alone adds to pumps_; once it has ended, the list cannot
  // grow during the joins.
  acceptor_.join();
  ::close(listener_);
  std::lock_guard lock(mutex_);
  for (std::thread& t : pumps_) t.join();
}

void SwitchableProxy::Accept() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    if (down_) {
      ::close(client);
      continue;
    }
    std::lock_guard lock(mutex_);
    pumps_.emplace_back([this, client] { Pump(client); });
  }
}

void SwitchableProxy::Pump(int client) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(targetPort_);
  if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    char buffer[16384];
    while (!stopping_ && !down_) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      if (down_) break;  // nothing that arrives once it is down gets through
      bool closed = false;
      for (int i = 0; i < 2 && !closed; ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        // End of stream, an error or a short write each end the connection.
        closed = n <= 0 || ::write(p[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
      }
      if (closed) break;
    }
  }
  ::close(server);
  ::close(client);
}

}  // namespace velkaro::test
