/*
 * Checks that copies of a SharedList share their elements, and that writing through a non-const
 * index separates just the written element.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/shared_list.h"

namespace rw {
namespace {

TEST(SharedList, CopiesShareUntilAnElementIsWritten) {
    SharedList<std::string> a(std::vector<std::string>{"x", "y", "z"});
    const SharedList<std::string> b = a;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(a.shares(i, b, i));

    // Reading, iterating and comparing never unshare.
    size_t chars = 0;
    // The list a is not const here, so this loop also covers iteration through a mutable list.
    for (const std::string& s : a) chars += s.size();
    EXPECT_EQ(chars, 3u);
    EXPECT_EQ(std::as_const(a)[1], "y");
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.shares(1, b, 1));

    a[1] = "changed";  // clones that element alone
    EXPECT_EQ(b[1], "y");
    EXPECT_FALSE(a.shares(1, b, 1));
    EXPECT_TRUE(a.shares(0, b, 0) && a.shares(2, b, 2));
    EXPECT_FALSE(a == b);

    a.push_back("w");
    a.erase(a.begin());
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.front(), "changed");
    EXPECT_EQ(b.size(), 3u);
    // The list is now "changed", "z", "w", so one element goes and "w" stays last.
    EXPECT_EQ(a.erase_if([](const std::string& s) { return s == "z"; }), 1u);
    EXPECT_EQ(a.back(), "w");
}

}  // namespace
}  // namespace rw
