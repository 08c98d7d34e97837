// GoogleTest assertions on vectors, with a message that shows both sides.
#pragma once

#include <gtest/gtest.h>

#include "base/math.h"

namespace velkaro {

inline ::testing::AssertionResult Near(Vec3 actual, Vec3 expected, float tolerance = 1e-5f) {
  if (Length(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x << ", "
         << expected.y << ", " << expected.z << ")";
}

}  // namespace velkaro
