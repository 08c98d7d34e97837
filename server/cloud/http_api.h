// The HTTP face of the service: routes of /v1 (docs/cloud-api.md), the pages the mail links open,
// and the developers' page at /admin. Every answer is JSON ({"error": {"code", "message"}} on
// failure) except the pages; every request is logged as one line without any secret in it.
#pragma once

#include <functional>
#include <string_view>

namespace httplib {
class Server;
}

namespace velkaro::cloud {

class AccountService;
class DocumentService;
class FeedbackThreads;
class ServiceContext;

struct Services {
  ServiceContext& ctx;
  AccountService& accounts;
  DocumentService& documents;
  FeedbackThreads& feedback;
};

// Bounds of a request body: size (the server refuses larger ones with 413), nesting depth and
// fields per object.
inline constexpr std::size_t kMaxRequestBytes = 256 * 1024;

void InstallRoutes(httplib::Server& server, Services services);

}  // namespace velkaro::cloud
