// `check -t Linearity`: the standard check, the preparation and the linearity re-check, with the
// property lines on standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Prelude/Failure.hpp"
#include "TypeCheck.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

const LoggingSettings quiet{[](const std::string&) {}, LoggingLevel::NoDetail, false};

const std::string network = "@network\nf : Tensor Rat [2] -> Tensor Rat [2]\n\n";

std::string property(const std::string& body) { return "@property\np : Bool\np = " + body + "\n"; }

class LinearityCheckTest : public test::FrontEndFixture {
protected:
    struct Outcome {
        std::string out;
        std::string err;
        bool failed = false;
    };

    Outcome run(const std::string& text) {
        fs::path path = write("spec.qlx", text);
        fs::remove(folder / "spec.qlxo");
        Outcome o;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        try {
            typeCheckWith(console, quiet, TypeCheckOptions{path.string(), SecondaryTypeSystem::LinearityTypes},
                          standardTypeChecking());
        } catch (const platform::ExitRequest&) {
            o.failed = true;
        }
        o.err = ::testing::internal::GetCapturedStderr();
        o.out = ::testing::internal::GetCapturedStdout();
        return o;
    }
};

TEST_F(LinearityCheckTest, PrintsTheLinearityOfEveryProperty) {
    struct Case {
        std::string name;
        std::string text;
        std::string out;
    };
    const std::vector<Case> cases{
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
        {"stacked network input", network + property("forall (x : Rat) . forall (y : Rat) . f [x, y] ! 0 <= 1"),
         "p : Linear\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.text);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, c.out);
    }
}

TEST_F(LinearityCheckTest, AFailedStandardCheckPrintsOnlyItsError) {
    Outcome o = run(property("forall (x : Rat) . x <= True"));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("Error"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace quorlan
