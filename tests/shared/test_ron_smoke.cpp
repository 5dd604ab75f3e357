/*
 * Parses a list that holds one `Vec2` written with its name and one without, and expects two
 * values.
 */
#include <gtest/gtest.h>
#include "shared/enums.hpp"
using namespace shared;
TEST(Smoke, Vec) {
  auto v = data::parse<std::vector<Vec2>>("[Vec2(1, 2), (3.5, 4)]");
  ASSERT_TRUE(v.ok()) << v.error().text();
  EXPECT_EQ(v->size(), 2u);
}
