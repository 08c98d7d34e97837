// Numbers as the game shows them: plain decimal text, never an exponent.
#pragma once

#include <string>

namespace velkaro {

// At most seven significant digits, no trailing zeros, no exponent: 123.9f -> "123.9",
// 1e-7f -> "0.0000001", 12345678.0f -> "12345680", 440.0f -> "440".
std::string FormatFloat(float value);
std::string FormatInt(long long value);

}  // namespace velkaro
