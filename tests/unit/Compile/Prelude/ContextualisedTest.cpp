/*
 * Checks that a value paired with its context can have either half mapped while the other stays as
 * it was, and that the pair prints in record syntax.
 */
#include "Compile/Prelude/Contextualised.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

// Found by argument-dependent lookup from the template's `show`.
struct Obj {
    int n;
    friend bool operator==(const Obj&, const Obj&) = default;
};
struct Ctx {
    std::string name;
    friend bool operator==(const Ctx&, const Ctx&) = default;
};
std::string show(const Obj& o) { return std::to_string(o.n); }
// The added quotes let the expected text show that the context was printed through this overload.
std::string show(const Ctx& c) { return "\"" + c.name + "\""; }

TEST(Contextualised, MapsOneSideOnlyAndShowsRecordSyntax) {
    auto value = WithContext(Obj{2}, Ctx{"ctx"});
    EXPECT_EQ(objectIn(value), Obj{2});
    EXPECT_EQ(contextOf(value), Ctx{"ctx"});

    auto mapped = mapObject([](const Obj& o) { return Obj{o.n * 10}; }, value);
    EXPECT_EQ(mapped, WithContext(Obj{20}, Ctx{"ctx"}));
    // The mapping may change the context's type: here a Ctx becomes the length of "ctx", 3.
    auto recontexted = mapContextOf([](const Ctx& c) { return c.name.size(); }, value);
    EXPECT_EQ(recontexted.objectIn, Obj{2});
    EXPECT_EQ(recontexted.contextOf, 3u);

    EXPECT_EQ(quorlan::show(value), "WithContext {objectIn = 2, contextOf = \"ctx\"}");
    // Passing true wraps the same text in parentheses.
    EXPECT_EQ(quorlan::show(value, true), "(WithContext {objectIn = 2, contextOf = \"ctx\"})");
}

}  // namespace
}  // namespace quorlan
