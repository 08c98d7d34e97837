// What the account, document and feedback services share: the store, the mailer, the settings,
// the clock and the log. Each request handler reaches them through one ServiceContext.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <semaphore>
#include <string>
#include <string_view>

#include "credentials.h"
#include "mailer.h"
#include "protocol/cloud/cloud_api.h"
#include "store.h"

namespace velkaro::cloud {

// A fixed window per key: at most `count` events in `seconds`.
struct RateLimit {
  int count = 0;
  std::int64_t seconds = 60;
};

struct RateLimits {
  RateLimit sign_in_failures_per_account{5, 15 * 60};  // wrong passwords for one address
  RateLimit sign_in_per_client{30, 60};                // attempts from one client address
  RateLimit sign_up_per_client{20, 60 * 60};
  RateLimit mails_per_address{1, 60};  // verification and reset mails to one address
  RateLimit reset_requests_per_client{20, 60 * 60};
  RateLimit probe_writes_per_client{60, 60};  // "Guests/Random"
};

struct ServiceSettings {
  PasswordCost password_cost;
  std::string
      public_url;  // where links in mails point ("https://cloud.example.com"); empty: the listening address
  std::int64_t session_seconds = 60 * 60;
  std::int64_t refresh_seconds = 60 * 24 * 60 * 60;
  std::int64_t verify_link_seconds = 3 * 24 * 60 * 60;
  std::int64_t reset_link_seconds = 30 * 60;
  std::size_t max_document_bytes = 256 * 1024;
  std::string admin_key;  // empty: the developers' side is off
  RateLimits limits;
  std::function<std::int64_t()> clock;  // Unix seconds; the system clock when empty
};

struct Ok {};

// A service answer: a value, or the error to send.
template <class T>
struct Outcome {
  std::optional<T> value;
  ApiError error;

  static Outcome Fail(int status, const char* code, std::string message, int retry_after = 0) {
    Outcome o;
    o.error = ApiError{status, code, std::move(message), retry_after};
    return o;
  }
  template <class U>
  static Outcome From(const Outcome<U>& other) {
    Outcome o;
    o.error = other.error;
    return o;
  }
  bool ok() const { return value.has_value(); }
};

class ServiceContext {
 public:
  ServiceContext(Store& store, Mailer& mailer, ServiceSettings settings,
                 std::function<void(std::string_view)> log);

  Store& store;
  Mailer& mailer;
  const ServiceSettings settings;

  std::int64_t Now() const;
  void Log(std::string_view line) const;

  // Counts one event under `key`; a Fail with 429 and Retry-After when it is over the limit.
  std::optional<ApiError> Limit(const std::string& key, const RateLimit& limit);

  // argon2id at 19 MiB each: at most as many at once as there are cores, so a burst of sign-ins
  // queues instead of taking the machine's memory.
  std::counting_semaphore<1024>& hashing() { return hashing_; }

 private:
  std::function<void(std::string_view)> log_;
  std::counting_semaphore<1024> hashing_;
};

ApiError TooMany(std::int64_t retry_after, std::string_view what);

}  // namespace velkaro::cloud
