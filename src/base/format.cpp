/*
 * Builds decimal text for numbers. FormatFloat lets snprintf do the rounding in exponent form,
 * then places the point itself from the digits and the exponent.
 */
#include "base/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velkaro {

std::string FormatFloat(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // Negative zero compares equal too, so it prints without a sign.
  if (value == 0) return "0";
  // Round to seven significant digits first, then lay the digits out without an exponent.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(value));
  const bool negative = buf[0] == '-';
  const char* p = buf + (negative ? 1 : 0);
  std::string digits;
  digits += p[0];
  digits.append(p + 2, 6);  // skip the point
  const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // For 123.9 the digits are 1239 and the exponent 2, so three digits precede the point. For 0.05
  // the exponent -2 gives -1: one zero after "0.", then the 5.
  const int pointAt = exponent + 1;  // digits before the decimal point
  if (pointAt <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-pointAt), '0');
    out += digits;
  } else if (static_cast<size_t>(pointAt) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(pointAt) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(pointAt));
    out += '.';
    out += digits.substr(static_cast<size_t>(pointAt));
  }
  return out;
}

std::string FormatInt(long long value) { return std::to_string(value); }

}  // namespace velkaro
