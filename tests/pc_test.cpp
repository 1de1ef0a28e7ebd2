#include "screen/pc.h"

#include <gtest/gtest.h>

namespace amble {
namespace {

TEST(Pc, NumbersCarryTheirSignAndTrailingBlank) {
  EXPECT_EQ(Pc::formatNumber(20), " 20 ");
  EXPECT_EQ(Pc::formatNumber(-3), "-3 ");
  EXPECT_EQ(Pc::formatNumber(0.5), " .5 ");
  EXPECT_EQ(Pc::formatNumber(20.5), " 20.5 ");
  EXPECT_EQ(Pc::formatNumber(0), " 0 ");
}

}  // namespace
}  // namespace amble
