/*
 * Runs the list mode on specification texts and compares its output character by character, both
 * as text and as JSON. The fixture writes a text to a file, passes its path to the list mode with
 * the front end's checker entries, and captures what the process prints. Examples cover real
 * specifications, while small texts cover an empty result and a failing check. The last test skips
 * the front end and lays out entities made by hand, to reach long and multi-line types.
 */
#include "List.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

class ListModeTest : public test::FrontEndFixture {
protected:
    // Standard output of the list mode on the text, run through the whole front end.
    std::string listing(const std::string& text, ListableEntities entities, bool json) {
        // The options carry a path and not a text, so the specification has to be on disk first.
        fs::path path = write("spec.qlx", text);
        // Messages go to a function that drops them, so logging cannot mix with the captured
        // output.
        LoggingSettings settings{[](const std::string&) {}, LoggingLevel::NoDetail, false};
        ::testing::internal::CaptureStdout();
        // The result is taken from the standard output of the process, not from the console
        // object, which the example test expects to stay empty.
        listWith(console, settings, ListOptions{entities, path.string(), json}, checker.entries);
        return ::testing::internal::GetCapturedStdout();
    }
};

std::string example(const std::string& name) {
    std::string text = syntax::testing::readSourceFile("examples/" + name + "/spec.qlx");
    // Names the missing example in the report; without this an empty text would show up only as a
    // puzzling difference in the listing. The test still goes on with the empty text.
    EXPECT_FALSE(text.empty()) << "example " << name << " not found";
    return text;
}

TEST_F(ListModeTest, ListsTheResourcesOrPropertiesOfTheSpecificationOnly) {
    using enum ListableEntities;
    struct Case {
        std::string example;
        ListableEntities entities;
        bool json;
        std::string expected;
    };
    // A list that fits on one line prints as "[a, b]"; a longer one opens with "[ " and puts each
    // further entity on its own line behind ", ". JSON is spread over lines even for a single
    // property. Postulates are listed among the external resources.
    const std::vector<Case> cases{
        {"robustness", ExternalResources, false,
         "[ @network classifier Image -> Tensor Rat [10]\n"
         ", @parameter n Nat\n"
         ", @dataset images Vector Image n\n"
         ", @dataset labels Vector Label n\n"
         ", @parameter epsilon Rat ]\n"},
        {"robustness", Properties, true,
         "[\n"
         "  {\n"
         "    \"entityType\": \"Vector Bool n\",\n"
         "    \"entitySort\": \"@property\",\n"
         "    \"entityName\": \"robust\"\n"
         "  }\n"
         "]\n"},
        {"advisory", ExternalResources, false, "[@network advisor InputVector -> OutputVector, @parameter maxSpeed Rat]\n"},
        {"advisory", Properties, false, "[@property neverClearWhenFar Bool, @property someAdvisoryMinimal Bool]\n"},
        {"fairness", ExternalResources, false,
         "[ @network score Applicant -> Tensor Rat [1]\n"
         ", @parameter protected Index 6\n"
         ", @parameter m Nat\n"
         ", @dataset applicants Vector Applicant m\n"
         ", @dataset thresholds List Nat\n"
         ", @postulate scoresCalibrated Bool ]\n"},
        {"fairness", Properties, true,
         "[\n"
         "  {\n"
         "    \"entityType\": \"Vector Bool m\",\n"
         "    \"entitySort\": \"@property\",\n"
         "    \"entityName\": \"fair\"\n"
         "  },\n"
         "  {\n"
         "    \"entityType\": \"Bool\",\n"
         "    \"entitySort\": \"@property\",\n"
         "    \"entityName\": \"thresholdsBounded\"\n"
         "  },\n"
         "  {\n"
         "    \"entityType\": \"Bool\",\n"
         "    \"entitySort\": \"@property\",\n"
         "    \"entityName\": \"someoneApproved\"\n"
         "  }\n"
         "]\n"},
        {"pricing", Properties, false, "[@property monotonic Bool, @property bounded Bool]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.example + (c.entities == Properties ? " properties" : " resources"));
        EXPECT_EQ(listing(example(c.example), c.entities, c.json), c.expected);
    }
    // The console is shared by the cases above, so one check after the loop covers them together.
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(console.err, "");
}

// The text declares an ordinary definition, neither resource nor property. Both formats then give
// the same brackets, so JSON readers still get a valid document.
TEST_F(ListModeTest, NothingToListIsAnEmptyList) {
    for (ListableEntities entities : {ListableEntities::ExternalResources, ListableEntities::Properties}) {
        for (bool json : {false, true}) {
            SCOPED_TRACE(show(entities) + (json ? " as JSON" : " as text"));
            EXPECT_EQ(listing("x : Nat\nx = 1\n", entities, json), "[]\n");
        }
    }
}

TEST_F(ListModeTest, AFailingSpecificationListsNothing) {
    // The hook throws for the module named "User" and lets others pass. The text itself declares a
    // property, so the empty output below comes from the failure and not from a lack of things to
    // list.
    checker.failWith = [](const syntax::Module& module, const CoreProg&) {
        if (syntax::moduleText(module) == "User") throw CompileError(errors::NoPropertiesFound{});
    };
    fs::path path = write("spec.qlx", "@property\np : Bool\np = True\n");
    LoggingSettings settings{[](const std::string&) {}, LoggingLevel::NoDetail, false};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The compile error does not reach the caller: it is printed to standard error and an exit
    // request is thrown in its place, which lets the test go on after it.
    EXPECT_THROW(listWith(console, settings, ListOptions{ListableEntities::Properties, path.string(), false},
                          checker.entries),
                 platform::ExitRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              test::printedDetails(errors::NoPropertiesFound{}) + "\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ListingTextTest, LaysOutLongAndMultiLineEntities) {
    // With eighty digits in its type this entity cannot fit on a line of eighty columns, so even a
    // list of one takes the wide brackets.
    const ListEntity longEntity{"@network", "f", "Tensor Rat [" + std::string(80, '1') + "] -> Rat"};
    // The type's own indentation is kept and added to the two columns of ", ": "  Rat" ends up
    // behind four spaces. In JSON the line breaks are escaped inside the string instead.
    const ListEntity multiLine{"@dataset", "d", "Vector\n  Rat\n  3"};
    const ListEntity small{"@parameter", "p", "Rat"};

    EXPECT_EQ(listingText({longEntity}, false), "[ @network f " + longEntity.entityType + " ]");
    // A type's further lines stay under the first character of their entity.
    EXPECT_EQ(listingText({small, multiLine}, false),
              "[ @parameter p Rat\n"
              ", @dataset d Vector\n"
              "    Rat\n"
              "    3 ]");
    EXPECT_EQ(listingText({multiLine}, true),
              "[\n"
              "  {\n"
              "    \"entityType\": \"Vector\\n  Rat\\n  3\",\n"
              "    \"entitySort\": \"@dataset\",\n"
              "    \"entityName\": \"d\"\n"
              "  }\n"
              "]");
}

}  // namespace
}  // namespace quorlan
