/*
 * Checks that an error wrapped twice reads as one line, outermost message first, while code can
 * still reach each link.
 */
#include "error.h"

#include <gtest/gtest.h>

using velnarod::Error;

TEST(ErrorTest, TextJoinsTheChainAndKeepsTheCause) {
    const Error inner("open config.json: permission denied");
    const Error middle("failed to write notebook", inner);
    const Error outer("API call failed", middle);

    EXPECT_EQ(inner.text(), "open config.json: permission denied");
    EXPECT_EQ(outer.text(),
              "API call failed: failed to write notebook: open config.json: permission denied");
    // A null cause has to stop the test here, because the next line dereferences it.
    ASSERT_NE(outer.cause(), nullptr);
    EXPECT_EQ(outer.cause()->message(), "failed to write notebook");
    EXPECT_EQ(outer.root().message(), inner.message());
    EXPECT_EQ(inner.cause(), nullptr);
}
