// What each expression node feeds to the hash, and the properties of the hash.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Hash.hpp"

namespace quorlan::test {
namespace {

// Records the steps fed to it, with a child's cached hash shown as the child's name.
struct RecordingHasher {
  std::vector<std::pair<const E*, std::string>> children;
  std::vector<std::string> steps;

  void integer(std::int64_t v) { steps.push_back("int " + std::to_string(v)); }
  void constructor(std::uint32_t c) { steps.push_back("con " + std::to_string(c)); }
  void text(std::string_view t) { steps.push_back("text " + std::string(t)); }
  void combine(std::uint64_t h) {
    for (const auto& [child, name] : children)
      if (child->hash() == h) {
        steps.push_back(name);
        return;
      }
    steps.push_back("hash " + std::to_string(h));
  }
};

std::vector<std::string> feed(const E& e, std::vector<std::pair<const E*, std::string>> children = {}) {
  RecordingHasher h{std::move(children), {}};
  feedNode<Builtin>(h, e);
  return h.steps;
}

using Steps = std::vector<std::string>;

TEST(ExprHash, LambdaFeedsPositionBinderThenBody) {
  E type = type0();
  E body = bv(0);
  E l = E::Lam(prov(1), binder("x", type), body);
  // Position 9; the flag; Explicit; Relevant; then the type and the body as their own hashes.
  EXPECT_EQ(feed(l, {{&type, "<type>"}, {&body, "<body>"}}),
            (Steps{"con 9", "con 1", "con 0", "con 0", "<type>", "<body>"}));
  EXPECT_EQ(feed(type), (Steps{"con 0", "int 0"}));
  EXPECT_EQ(feed(body), (Steps{"con 4", "int 0"}));
  // The cached hash is exactly that feed through the real hasher.
  Hasher h;
  feedNode<Builtin>(h, l);
  EXPECT_EQ(h.value(), l.hash());
}

TEST(ExprHash, FeedsOfTheOtherConstructors) {
  E f = fv("f"), a = bv(1), b = hole("b"), r = fv("r");
  E record0 = E::Record(noProvenance, ident("R"), {});
  E record1 = E::Record(noProvenance, ident("R"), {{field("a"), a}});
  E acc = E::RecordAcc(noProvenance, r, ident("R"), field("a"));
  E application = normApp(f, {im(a, true), ex(b)});
  E let = E::Let(noProvenance, a, binder(std::nullopt, b, syntax::Instance(false), Relevance::Irrelevant), f);
  std::vector<std::pair<const E*, std::string>> names{{&f, "<f>"}, {&a, "<a>"}, {&b, "<b>"}, {&r, "<r>"}};
  const std::string idR = "hash " + std::to_string(syntax::hashOf(ident("R")));

  // Arguments: visibility kind, relevance, expression; the arguments of an application as a
  // non-empty sequence (the elements, then the number after the first).
  EXPECT_EQ(feed(application, names), (Steps{"con 1", "<f>", "con 1", "con 0", "<a>", "con 0", "con 0", "<b>", "int 1"}));
  EXPECT_EQ(feed(let, names), (Steps{"con 8", "<a>", "con 0", "con 2", "con 1", "<b>", "<f>"}));
  EXPECT_EQ(feed(record0, names), (Steps{"con 10", idR, "int 0"}));
  EXPECT_EQ(feed(record1, names), (Steps{"con 10", idR, "text a", "<a>", "int 1"}));
  EXPECT_EQ(feed(acc, names), (Steps{"con 11", "<r>", idR, "text a"}));
  EXPECT_EQ(feed(hole("x")), (Steps{"con 6", "text x"}));
  EXPECT_EQ(feed(meta(3)), (Steps{"con 7", "int 3"}));
  EXPECT_EQ(feed(f), (Steps{"con 5", "hash " + std::to_string(syntax::hashOf(ident("f")))}));
}

TEST(ExprHash, AgreesWithEqualityAndSeparatesWhatItShould) {
  // Equal pairs that hash alike are in the equality test's table; here, what the hash separates
  // and the one thing it deliberately does not (binder names).
  EXPECT_EQ(lam(bv(0), "x").hash(), lam(bv(0), "y").hash());
  EXPECT_NE(lam(bv(0), "x"), lam(bv(0), "y"));
  EXPECT_EQ(normApp(fv("f"), {im(bv(0), true)}).hash(), normApp(fv("f"), {im(bv(0), false)}).hash());
  EXPECT_NE(normApp(fv("f"), {im(bv(0))}).hash(), normApp(fv("f"), {ex(bv(0))}).hash());
  EXPECT_NE(type0().hash(), bv(0).hash());
  E ab = E::Record(noProvenance, ident("R"), {{field("a"), bv(0)}, {field("b"), bv(1)}});
  E ba = E::Record(noProvenance, ident("R"), {{field("b"), bv(1)}, {field("a"), bv(0)}});
  EXPECT_NE(ab.hash(), ba.hash());
  // With a salt, the hash is the salt fed with the cached hash.
  EXPECT_EQ(hashWithSalt(5, bv(0)), hashWithSalt(5, bv(0, prov(1))));
  EXPECT_NE(hashWithSalt(5, bv(0)), hashWithSalt(6, bv(0)));
  EXPECT_EQ(hash(bv(0)), bv(0).hash());
}

TEST(ExprHash, IsTheSameInEveryRun) {
  // A seeded or build-dependent hash would change this value.
  E e = E::Pi(noProvenance, binder("A", type0(), syntax::Implicit(true)),
              normApp(builtin(Builtin(syntax::Cons{})), {im(bv(0)), ex(hole("x")), ex(fv("xs")), ex(meta(2))}));
  EXPECT_EQ(e.hash(), 9468329205506929969u);
}

}  // namespace
}  // namespace quorlan::test
