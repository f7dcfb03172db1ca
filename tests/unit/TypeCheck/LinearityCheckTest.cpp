// `check -t Linearity`: the standard check, the preparation and the linearity re-check, with the
// property lines on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Type/RecheckPreparation.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Platform/Stack.hpp"
#include "Prelude/Failure.hpp"
#include "Syntax/Builtin.hpp"
#include "TypeCheck.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

// Ends with a blank line so that a property can be appended straight after it. Inputs and outputs
// both have two elements, so `! 0` and `! 1` are the indices in range in the cases below.
const std::string network = "@network\nf : Tensor Rat [2] -> Tensor Rat [2]\n\n";

// Prepended like the network above. Both fields are plain numbers, which lets cases build a box
// from literals such as `{lower = 0, upper = 1}`.
const std::string box = "record Box = { lower : Rat, upper : Rat }\n\n";

// The declared name is fixed, which is why the expected output of cases built with it starts with
// `p : `. The body has to fit after `p = ` on one line.
std::string property(const std::string& body) { return "@property\np : Bool\np = " + body + "\n"; }

// Offers two routes over the same specification text: `prepared` stops after the preparation and
// returns the program for inspection, while `run` goes through the whole check mode and captures
// what it prints.
class LinearityCheckTest : public test::FrontEndFixture {
protected:
    // The specification checked by the standard checker and prepared as the check mode prepares it.
    TypedProg prepared(const std::string& text, Logger& log) {
        // Each call reuses the same file name, so a test can call this in a loop; the object file
        // beside it is removed first so that a result from the previous text cannot stand in for
        // this one.
        fs::path path = write("spec.qlx", text);
        fs::remove(folder / "spec.qlxo");
        FrontEndResult checked = typeCheckUserProg(FrontEnd{console, log, standardTypeChecking()}, path);
        return prepareSpecificationForAuxiliaryRecheck(log, checked.imports, checked.program);
    }

    using Outcome = CheckRun;

    Outcome run(const std::string& text) { return runCheckMode(text, SecondaryTypeSystem::LinearityTypes); }
};

// For specifications that are only prepared and not run, `out` is left empty and not compared.
struct Case {
    std::string name;
    std::string text;
    std::string out;
};

// Shared by the printing test and the preparation test, so a case added here must satisfy both.
// Linearity follows the data through calls: in the last property of the two-property case, `double
// x` is `x + x`, still linear, and multiplying it by `x` gives `X*X`. A specification without
// properties still prints one empty line.
std::vector<Case> checkModeCases() {
    return {
        {"no property", "n : Nat\nn = 1\n", "\n"},
        {"constant", property("1 <= 2"), "p : Constant\n"},
        {"variable", property("forall (x : Rat) . x <= 1"), "p : Linear\n"},
        {"scaled variable", property("forall (x : Rat) . 2 * x <= 1"), "p : Linear\n"},
        {"divided variable", property("forall (x : Rat) . x / 2 <= 1"), "p : Linear\n"},
        {"product", property("forall (x : Rat) . x * x <= 1"), "p : NonLinear[ X*X ]\n"},
        {"division by a variable", property("forall (x : Rat) . 1 / x <= 1"), "p : NonLinear[ ?/X ]\n"},
        {"power of a variable", property("forall (x : Rat) . pow x 2 <= 1"), "p : NonLinear[ X^? ]\n"},
        {"network output", network + property("forall x . f x ! 0 <= 1"), "p : Linear\n"},
        {"network output times input", network + property("forall x . f x ! 0 * x ! 1 <= 1"),
         "p : NonLinear[ X*X ]\n"},
        {"through a function", "sq : Rat -> Rat\nsq y = y * y\n\n" + property("forall (x : Rat) . sq x <= 1"),
         "p : NonLinear[ X*X ]\n"},
        {"two properties around a function",
         "@property\na : Bool\na = forall (x : Rat) . x <= 1\n\ndouble : Rat -> Rat\ndouble y = y + y\n\n"
         "@property\nb : Bool\nb = forall (x : Rat) . double x * x <= 1\n",
         "a : Linear\nb : NonLinear[ X*X ]\n"},
        {"the standard library",
         network + "@dataset\nxs : List Rat\n\n@property\nusesLibrary : Bool\n"
                   "usesLibrary = forall x . (x ! 0 : Rat) <= 1\n"
                   "  and (forall i . x ! i >= 0) and (exists i . x ! i >= 0)\n"
                   "  and (forall t in xs . t <= x ! 0) and (exists t in xs . t <= x ! 1)\n"
                   "  and x <= f x and x < f x and x >= f x and x > f x and x == f x and x != f x\n",
         "usesLibrary : Linear\n"},
        {"one derived function at two index sizes",
         "@network\nf : Tensor Rat [2] -> Tensor Rat [3]\n\n" +
             property("forall x . (forall i . x ! i <= 1) and (forall j . f x ! j >= 0)"),
         "p : Linear\n"},
        {"vector literal", property("forall (x : Rat) . forall (y : Rat) . ([x, y, x] : Vector Rat 3) ! 0 <= 1"),
         "p : Linear\n"},
        {"a record read in a property",
         box + "inBox : Box -> Rat -> Bool\ninBox b v = b.lower <= v <= b.upper\n\n" +
             property("forall (x : Rat) . inBox {lower = 0, upper = 1} x"),
         "p : Linear\n"},
        {"a record field times a variable",
         box + "scale : Box -> Rat -> Rat\nscale b v = b.lower * v\n\n" +
             property("forall (x : Rat) . scale {lower = 2, upper = 3} x <= 1"),
         "p : Linear\n"},
        {"an unused record", "record R = { a : Rat, g : Rat -> Nat }\n\n" + property("1 <= 2"), "p : Constant\n"},
        {"stacked network input", network + property("forall (x : Rat) . forall (y : Rat) . f [x, y] ! 0 <= 1"),
         "p : Linear\n"},
    };
}

// Standard error must be empty as well, so a case cannot pass with the right property line and a
// stray message.
TEST_F(LinearityCheckTest, PrintsTheLinearityOfEveryProperty) {
    for (const Case& c : checkModeCases()) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.text);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, c.out);
    }
}

// Record fields are read as constants: a record built from a quantified variable is refused with
// a typing error on standard error, nothing printed and no crash.
TEST_F(LinearityCheckTest, ARecordFieldHoldingAVariableIsATypingError) {
    // Only `lower` holds the quantified variable; `upper` and the tested value are literals, so
    // the mismatch comes from that one field.
    Outcome o = run(box + "inBox : Box -> Rat -> Bool\ninBox b v = b.lower <= v <= b.upper\n\n" +
                    property("forall (x : Rat) . inBox {lower = x, upper = 1} 0"));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.out, "");
    // Looks for the central phrase alone, leaving the position and the rest of the message free to
    // change.
    EXPECT_NE(o.err.find("'Constant' is not equal to 'Linear'"), std::string::npos) << o.err;
}

TEST_F(LinearityCheckTest, AFailedStandardCheckPrintsOnlyItsError) {
    // Comparing a rational with a boolean already fails the standard check. The output is then
    // wholly empty, without even the empty line printed for a specification that has no
    // properties.
    Outcome o = run(property("forall (x : Rat) . x <= True"));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("Error"), std::string::npos) << o.err;
}

// What an auxiliary system cannot convert, or an undeclared name, in a prepared program.
std::vector<std::string> preparationFaults(const TypedProg& program) {
    namespace s = syntax;
    // Gathered from the whole program before any body is visited, so a reference to a later
    // declaration is not reported as undeclared.
    std::set<Identifier> declared;
    for (const auto& d : program) declared.insert(s::identifierOf(d));
    std::vector<std::string> faults;
    auto isContainerType = [](const Builtin& b) {
        const auto* t = std::get_if<s::BuiltinType>(&b);
        return t && (std::holds_alternative<s::ListType>(*t) || std::holds_alternative<s::VectorType>(*t) ||
                     std::holds_alternative<s::TensorType>(*t));
    };
    for (const auto& d : program) {
        // Holds the addresses of container types seen as the head of an application. It works
        // because the application is visited before its own function part, so the head is already
        // recorded when the walk reaches it as a lone builtin.
        std::set<const void*> appliedHeads;
        // The traversal is used only to reach the expressions of the declaration: the callback
        // returns each one unchanged and the rebuilt declaration is discarded.
        s::traverseDecl(
            [&](const Expr<Builtin>& e) {
                forEachSubExpr(e, [&](const Expr<Builtin>& x) {
                    if (const auto* app = x.asApp()) {
                        for (const auto& a : app->args)
                            if (s::isImplicit(a.visibility) || a.relevance == s::Irrelevant)
                                faults.push_back("implicit or irrelevant argument in " + s::identifierOf(d).name);
                        if (const auto* head = app->fun.asBuiltin(); head && isContainerType(head->builtin)) {
                            appliedHeads.insert(head);
                            // Exactly one argument may remain. A vector type still carrying its
                            // size beside its element type has two and is reported.
                            if (app->args.size() != 1) faults.push_back("container type in " + s::identifierOf(d).name);
                        }
                    } else if (const auto* b = x.asBuiltin()) {
                        // These builtins must all be gone after preparation: overloaded operations
                        // and their classes, casts, index-range constraints and derived functions
                        // not yet replaced by declarations.
                        if (std::holds_alternative<s::TypeClassOp>(b->builtin) ||
                            std::holds_alternative<s::TypeClass>(b->builtin) ||
                            std::holds_alternative<s::BuiltinCast>(b->builtin) ||
                            std::holds_alternative<s::NatInDomainConstraint>(b->builtin) ||
                            std::holds_alternative<s::DerivedFunction>(b->builtin))
                            faults.push_back(BuiltinTraits<Builtin>::show(b->builtin, 0) + " in " + s::identifierOf(d).name);
                        if (isContainerType(b->builtin) && !appliedHeads.count(b))
                            faults.push_back("bare container type in " + s::identifierOf(d).name);
                    } else if (const auto* v = x.asFreeVar(); v && !declared.count(v->identifier)) {
                        faults.push_back("undeclared " + v->identifier.name);
                    }
                });
                return e;
            },
            d);
    }
    // Holds one entry per occurrence, so the same fault may appear several times; an empty list
    // means the program can be converted.
    return faults;
}

TEST_F(LinearityCheckTest, PreparedProgramsHoldOnlyWhatTheAuxiliarySystemsConvert) {
    testing_support::RecordingLogger log(LoggingLevel::NoDetail);
    std::vector<Case> cases = checkModeCases();
    // Four steps up from this source file lead from `tests/unit/TypeCheck` to the folder that
    // holds both `tests` and `examples`. Moving the file to another depth changes where this
    // looks, and iterating a folder that does not exist throws.
    for (const auto& entry : fs::directory_iterator(fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "examples")) {
        fs::path spec = entry.path() / "spec.qlx";
        if (!fs::exists(spec)) continue;
        cases.push_back({entry.path().filename().string(), testing_support::readFile(spec), ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing with an empty list, rather than asking whether it is empty, makes a failure
        // show the faults themselves.
        EXPECT_EQ(preparationFaults(prepared(c.text, log)), std::vector<std::string>{});
    }
}

TEST_F(LinearityCheckTest, ADerivedFunctionAtTwoSizesGetsTwoCopies) {
    testing_support::RecordingLogger log(LoggingLevel::NoDetail);
    // The two quantifiers range over indices of size 2 and size 3, so one library function is
    // needed at two sizes within a single property.
    TypedProg program = prepared(property("(forall (i : Index 2) . i == i) and (forall (j : Index 3) . j == j)"), log);
    std::set<std::string> names;
    for (const auto& d : program) names.insert(syntax::identifierOf(d).name);
    EXPECT_TRUE(names.count("forallIndex--2"));
    EXPECT_TRUE(names.count("forallIndex--3"));
    // The unsuffixed name must not survive beside its copies, which carry the size after `--`.
    EXPECT_FALSE(names.count("forallIndex"));
    EXPECT_EQ(preparationFaults(program), std::vector<std::string>{});
}

TEST_F(LinearityCheckTest, AnUnusedPropertyIsKeptAndUnusedLibraryDeclarationsDropped) {
    // Receives only the messages of the preparation; the front end gets the separate quiet logger
    // below, so its messages cannot satisfy the log checks at the end.
    testing_support::RecordingLogger log(LoggingLevel::MaxDetail);
    fs::path path = write("spec.qlx", property("1 <= 2"));
    testing_support::RecordingLogger quietLog(LoggingLevel::NoDetail);
    FrontEndResult checked = typeCheckUserProg(FrontEnd{console, quietLog, standardTypeChecking()}, path);
    TypedProg merged = mergeImports(checked.imports, checked.program);
    Identifier p = syntax::identifierOf(checked.program.back());
    // Nothing refers to `p`, so it stays only because this predicate names it. The merged library
    // declarations do not match and must be dropped, leaving a single declaration.
    TypedProg program = prepareForAuxiliaryRecheck(log, merged, [&p](const Identifier& id) { return id == p; });
    // An assertion that stops the test, since `front()` on an empty program would be undefined.
    ASSERT_EQ(program.size(), 1u);
    EXPECT_EQ(syntax::identifierOf(program.front()), p);
    EXPECT_GE(log.count("Keeping declaration"), 1u);
    bool passLogged = false;
    for (const auto& m : log.trimmed()) passLogged = passLogged || m.find("removal of implicit arguments") != std::string::npos;
    EXPECT_TRUE(passLogged);
}

// Guards against the depth of an expression exhausting the stack at some stage between parsing and
// printing.
TEST_F(LinearityCheckTest, LongChainsGoThroughTheWholeRoad) {
    std::string cons = "forall (x : Rat) . forall t in (";
    // Builds a list of 10,000 elements, each `::` nesting the rest of the list one level deeper.
    for (int i = 0; i < 10000; ++i) cons += "x :: ";
    cons += "[]) . t <= 1";
    std::string sum = "forall (x : Rat) . x";
    // Starts at 1 because the first `x` is already in the text, which gives 10,000 terms.
    for (int i = 1; i < 10000; ++i) sum += " + x";
    sum += " <= 1";
    for (const std::string& body : {cons, sum}) {
        // The whole run happens inside the call with the larger stack, as the nesting is thousands
        // of levels deep.
        Outcome o = platform::runWithLargeStack([&] { return run(property(body)); });
        EXPECT_FALSE(o.failed) << o.err;
        EXPECT_EQ(o.out, "p : Linear\n");
    }
}

}  // namespace
}  // namespace quorlan
