#include "core/gerundet.h"

#include <gtest/gtest.h>

namespace quorvel::zahl {
namespace {

// The exact binary value is rounded, ties to even: what the stored numbers
// and the size texts rely on.
TEST(Gerundet, ExactBinaryValueTiesToEven) {
  EXPECT_EQ(gerundet(1.23456, 3), 1.235);
  EXPECT_EQ(gerundet(0.0625, 3), 0.062);
  EXPECT_EQ(gerundet(2.675, 2), 2.67);
}

}  // namespace
}  // namespace quorvel::zahl
