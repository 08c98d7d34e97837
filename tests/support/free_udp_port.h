// A loopback port nobody holds right now, for a throwaway server (or a game that hosts one).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace velkaro {

// socketType: SOCK_DGRAM or SOCK_STREAM.
inline std::uint16_t FreeLoopbackPort(int socketType) {
  const int s = socket(AF_INET, socketType, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

inline std::uint16_t FreeUdpPort() { return FreeLoopbackPort(SOCK_DGRAM); }

}  // namespace velkaro
