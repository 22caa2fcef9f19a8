/*
 * Checks that a HandleTable started near INT_MAX hands out ids upward. Once they run out, further
 * adds return -1 rather than wrapping to negatives or reusing a removed id, and lookups of removed
 * or negative ids return null.
 */
#include "platform/system/handle_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(HandleTable, NeverWrapsOrReusesAtTheEndOfTheValues) {
    kit::HandleTable<std::string> table(INT_MAX - 2);
    const int last = table.Add("a");
    EXPECT_EQ(last, INT_MAX - 2);
    EXPECT_EQ(table.Add("b"), INT_MAX - 1);
    EXPECT_TRUE(table.Remove(last));
    // Every further Add fails; nothing negative, and no value given before.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Add("c"), -1);
    EXPECT_EQ(table.Size(), 1u);
    EXPECT_EQ(table.Find(last), nullptr);
    ASSERT_NE(table.Find(INT_MAX - 1), nullptr);
    EXPECT_EQ(*table.Find(INT_MAX - 1), "b");
    EXPECT_EQ(table.Find(-1), nullptr);
    EXPECT_EQ(table.Find(INT_MIN), nullptr);
}

}  // namespace
