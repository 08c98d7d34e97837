// Passwords and tokens. Passwords are kept only as argon2id hashes; tokens are 256 random bits
// from the system's secure source, handed out once and kept only as their hash, so a copy of the
// database lets nobody sign in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velkaro::cloud {

struct PasswordCost {
  std::uint64_t passes = 2;                      // argon2id time cost
  std::size_t memory_bytes = 19u * 1024 * 1024;  // argon2id memory cost
};

// The floor below which the service refuses to start: weaker hashes fall to a GPU too quickly.
inline constexpr PasswordCost kMinimumPasswordCost{2, 19u * 1024 * 1024};

// Calls sodium_init once; false if libsodium cannot start (no secure random source).
bool InitCredentials();

// The encoded argon2id string ("$argon2id$v=19$m=…,t=…,p=1$salt$hash"); empty if the hash could not
// be made (out of memory).
std::string HashPassword(std::string_view password, const PasswordCost& cost);
bool VerifyPassword(std::string_view password, const std::string& encoded);

// A new token: 32 random bytes, base64url without padding (43 characters).
std::string NewToken();
// A new user id: 28 letters and digits drawn uniformly (about 166 bits; a valid document name).
std::string NewUserId();
// The hex BLAKE2b-256 of a token: what the database keeps and looks tokens up by.
std::string HashToken(std::string_view token);
// Equal length and content, in time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace velkaro::cloud
