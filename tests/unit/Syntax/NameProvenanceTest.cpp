/*
 * Pins how identifiers, field names and source spans compare, print and merge. Tests build spans
 * through one helper whose origin is null unless given, so most of them deal with bare positions
 * and no file. Origins are plain pointers compared by address, which works because equal module
 * and file paths lead to one shared object; the threaded test checks this under concurrent
 * requests.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Syntax/Name.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {
namespace {

Provenance span(std::int32_t l1, std::int32_t c1, std::int32_t l2, std::int32_t c2,
                const Origin* o = nullptr) {
  return mkProvenance({l1, c1}, {l2, c2}, o);
}

TEST(Identifier, OrderedByPathThenNameBytes) {
  Identifier userF = userIdentifier("f");
  Identifier stdF = stdlibIdentifier("f");
  EXPECT_LT(userF, stdF);
  EXPECT_LT((Identifier{{}, "z"}), (Identifier{{User{}}, "a"}));                       // proper prefix first
  // The longer path sorts later although its name "a" is smaller than "z": names are compared only
  // once the paths are equal.
  EXPECT_LT((Identifier{{User{}}, "z"}), (Identifier{{User{}, RecordModule{"R"}}, "a"}));
  EXPECT_LT(userIdentifier("B"), userIdentifier("a"));                                // bytes: "B" < "a"
  // The first byte here is 0xC3, which is negative where char is signed; a signed comparison would
  // put it before "z" (0x7A) and break the order.
  EXPECT_LT(userIdentifier("z"), userIdentifier("\xC3\xA9"));                         // UTF-8 bytes unsigned
  EXPECT_LT((Identifier{{RecordModule{"A"}}, "x"}), (Identifier{{RecordModule{"B"}}, "x"}));
  EXPECT_EQ(userF, userIdentifier("f"));
  EXPECT_NE(userF, stdF);
}

TEST(Identifier, PrintedAndShownForms) {
  EXPECT_EQ(layoutAsText(prettyIdentifier(userIdentifier("f"))), "User.f");
  EXPECT_EQ(layoutAsText(prettyIdentifier(stdlibIdentifier("typeAnn"))), "StdLib.typeAnn");
  EXPECT_EQ(identifierText(Identifier{{StdLib{}, RecordModule{"DL2Loss"}}, "PointwiseNe"}),
            "StdLib.DL2Loss.PointwiseNe");
  EXPECT_EQ(identifierText(Identifier{{}, "x"}), "x");
  EXPECT_EQ(identifierName(stdlibIdentifier("typeAnn")), "typeAnn");
  EXPECT_EQ(showIdentifier(userIdentifier("f")), "Identifier [User] \"f\"");
  // Passing 11 wraps the result in parentheses, which the call above without that argument does
  // not get. The quote inside the name comes out escaped.
  EXPECT_EQ(showIdentifier(Identifier{{RecordModule{"R"}}, "a\"b"}, 11),
            "(Identifier [RecordModule \"R\"] \"a\\\"b\")");
}

TEST(FieldName, ComparedByNameOnly) {
  FieldName a{span(1, 1, 1, 1), "x"};
  FieldName b{span(5, 5, 5, 9), "x"};
  EXPECT_EQ(a, b);
  EXPECT_LT(a, (FieldName{noProvenance, "y"}));
}

TEST(Provenance, MergingSpansFunctionToLastArgument) {
  Provenance f = span(1, 1, 1, 1);
  Provenance args = listProvenance({span(1, 3, 1, 4), span(1, 6, 1, 9)});
  EXPECT_EQ(args, span(1, 3, 1, 9));
  EXPECT_EQ(fillInProvenance({f, args}), span(1, 1, 1, 9));
  EXPECT_EQ(mergeProvenance(f, noProvenance), f);
  EXPECT_EQ(mergeProvenance(noProvenance, f), f);
  EXPECT_EQ(fillInProvenance({f}), f);
  // Empty spans at either end are skipped, so they neither stretch the result nor erase it.
  EXPECT_EQ(listProvenance({noProvenance, span(2, 1, 2, 3), noProvenance}), span(2, 1, 2, 3));
  EXPECT_TRUE(listProvenance({}).isEmpty());
  // The origin of the merge is the first one's.
  auto o1 = mkOrigin({User{}}, "a.qlx");
  auto o2 = mkOrigin({User{}}, "b.qlx");
  EXPECT_EQ(mergeProvenance(span(1, 1, 1, 2, o1), span(3, 1, 3, 2, o2)).origin, o1);
}

// One origin per module path and file path for the whole process, whichever thread asks first:
// equal requests give one address, any difference in either path another, two empty paths none.
TEST(Provenance, OriginsAreMadeOncePerPaths) {
  const Origin* a = mkOrigin({User{}}, "one.qlx");
  EXPECT_EQ(a->filePath, "one.qlx");
  EXPECT_EQ(mkOrigin({User{}}, "one.qlx"), a);
  EXPECT_EQ(mkOrigin(Origin{{User{}}, "one.qlx"}), a);
  // Two of these requests have one empty path, either the module path or the file path. Each still
  // yields an origin of its own, because null is kept for the case where both are empty.
  for (const Origin* other : {mkOrigin({StdLib{}}, "one.qlx"), mkOrigin({User{}, RecordModule{"R"}}, "one.qlx"),
                              mkOrigin({}, "one.qlx"), mkOrigin({User{}}, "two.qlx"), mkOrigin({User{}}, "")}) {
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
    EXPECT_EQ(mkOrigin(*other), other);
  }
  EXPECT_EQ(mkOrigin({}, ""), nullptr);
  EXPECT_EQ(mkOrigin(Origin{}), nullptr);

  constexpr int threads = 4, paths = 200;
  // The outer vector gets its full size before any thread starts, and thread t touches only
  // made[t], so the workers need no lock around it.
  std::vector<std::vector<const Origin*>> made(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&made, t] {
      for (int i = 0; i < paths; ++i) made[t].push_back(mkOrigin({User{}}, "thread" + std::to_string(i) + ".qlx"));
    });
  for (std::thread& w : workers) w.join();
  for (int t = 1; t < threads; ++t) EXPECT_EQ(made[t], made[0]);
  // Equal lists alone would also result if all paths shared one address; 200 distinct pointers
  // rule that out.
  EXPECT_EQ(std::set<const Origin*>(made[0].begin(), made[0].end()).size(), std::size_t{paths});
}

TEST(Provenance, PrintedForms) {
  auto origin = mkOrigin({User{}}, "spec.qlx");
  struct Row {
    Provenance p;
    const char* text;
  };
  // The end is shortened by what it shares with the start: 3:4 to 3:4 prints one position, 3:4 to
  // 3:9 only the end column, 3:4 to 5:2 the end line as well. Without an origin the file prefix is
  // dropped.
  for (const Row& r : {Row{span(3, 4, 3, 4, origin), "spec.qlx:3:4"}, Row{span(3, 4, 3, 9, origin), "spec.qlx:3:4-9"},
                       Row{span(3, 4, 5, 2, origin), "spec.qlx:3:4-5:2"}, Row{span(3, 4, 3, 9), "3:4-9"},
                       Row{noProvenance, "<no location>"}}) {
    EXPECT_EQ(layoutAsText(prettyProvenance(r.p)), r.text);
  }
  EXPECT_EQ(showProvenance(span(1, 1, 1, 1, origin)), "");
}

}  // namespace
}  // namespace quorlan::syntax
