/*
 * Builds the shared context of the services and turns a store's rate counter into either nothing
 * or a 429 error that tells the client how long to wait.
 */
#include "service_context.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace velkaro::cloud {

// hardware_concurrency() may return 0 when the count is unknown; the clamp then gives 2 hashing
// slots, and 64 stays below the semaphore's maximum of 1024.
ServiceContext::ServiceContext(Store& s, Mailer& m, ServiceSettings settings_in,
                               std::function<void(std::string_view)> log)
    : store(s),
      mailer(m),
      settings(std::move(settings_in)),
      log_(std::move(log)),
      hashing_(std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency(), 2, 64)) {}

std::int64_t ServiceContext::Now() const {
  if (settings.clock) return settings.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ServiceContext::Log(std::string_view line) const {
  if (log_) log_(line);
}

ApiError TooMany(std::int64_t retry_after, std::string_view what) {
  return ApiError{
      429, error_code::kRateLimited,
      "Too many " + std::string(what) + "; try again in " + std::to_string(retry_after) + " seconds",
      static_cast<int>(retry_after)};
}

std::optional<ApiError> ServiceContext::Limit(const std::string& key, const RateLimit& limit) {
  // A count of 0 or less switches the limit off, and no hit is recorded.
  if (limit.count <= 0) return std::nullopt;
  const RateResult r = store.RateHit(key, limit.count, limit.seconds, Now());
  if (r.allowed) return std::nullopt;
  return TooMany(r.retry_after, "requests");
}

}  // namespace velkaro::cloud
