/*
 * Checks that looking up an atlas region by name gives the first exact, case-sensitive match or
 * null, and that load errors print their kind before the message.
 */
#include <gtest/gtest.h>

#include "format/atlas.h"

using namespace rw;

namespace {

TEST(Atlas, FindRegionTakesTheFirstExactName) {
    Atlas atlas;
    EXPECT_EQ(atlas.find_region("a"), nullptr);
    AtlasRegion a;
    a.name = "a";
    a.u = 1;
    // b keeps the name of a and differs in u, so u shows which of the two was found.
    AtlasRegion b = a;
    b.u = 2;
    atlas.regions = {a, b};
    ASSERT_NE(atlas.find_region("a"), nullptr);
    EXPECT_EQ(atlas.find_region("a")->u, 1);
    EXPECT_EQ(atlas.find_region("A"), nullptr);
    EXPECT_EQ(atlas.find_region(""), nullptr);
}

TEST(LoadError, DisplayTexts) {
    EXPECT_EQ(LoadError::json("x").display(), "json: x");
    EXPECT_EQ(LoadError::atlas("page 'p' has no size").display(), "atlas: page 'p' has no size");
    EXPECT_EQ(LoadError::skeleton("bone without name").display(), "skeleton: bone without name");
    EXPECT_EQ(LoadError::io("gone").display(), "io: gone");
}

}  // namespace
