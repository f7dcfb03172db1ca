#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Verify/QueryFormat/Core.hpp"

namespace quorlan::platform {
class Doc;
}

namespace quorlan {

// The interactive theorem provers a specification can be exported to.
enum class ITP {
    Agda,
    Rocq,
};

// The differentiable logics a specification can be compiled to a loss function under.
enum class DifferentiableLogicID {
    QuorlanLoss,
    DL2Loss,
    GodelLoss,
    LukasiewiczLoss,
    ProductLoss,
    YagerLoss,
    STLLoss,
};

// The auxiliary type systems in which the check mode can re-check a program.
enum class SecondaryTypeSystem {
    PolarityTypes,
    LinearityTypes,
    DecidabilityTypes,
};

// What the list mode lists.
enum class ListableEntities {
    ExternalResources,
    Properties,
};

// What the compiler produces: a prover module, verifier queries in a format, or a loss function.
class Target {
public:
    enum class Kind { ITP, VerifierQueries, LossFunction };

    explicit Target(ITP itp) : value_(itp) {}
    explicit Target(QueryFormatID format) : value_(format) {}
    explicit Target(DifferentiableLogicID logic) : value_(logic) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    // The carried value when the target is of that kind, else null.
    const ITP* itp() const { return std::get_if<ITP>(&value_); }
    const QueryFormatID* queryFormat() const { return std::get_if<QueryFormatID>(&value_); }
    const DifferentiableLogicID* logic() const { return std::get_if<DifferentiableLogicID>(&value_); }

    bool operator==(const Target&) const = default;

private:
    std::variant<ITP, QueryFormatID, DifferentiableLogicID> value_;
};

// Printed names. A target prints as the bare printed name of what it carries.
std::string show(ITP itp);
std::string show(DifferentiableLogicID logic);
std::string show(SecondaryTypeSystem system);
std::string show(ListableEntities entities);
std::string show(const Target& target);
// A list prints as "[a,b]".
std::string show(const std::vector<Target>& targets);

// Descriptive names, as used in messages. A secondary type system's is its short name
// ("Polarity"); a target's is that of what it carries ("Marabou query format"). Lists print in
// the document printer's list layout.
platform::Doc pretty(ITP itp);
platform::Doc pretty(DifferentiableLogicID logic);
platform::Doc pretty(SecondaryTypeSystem system);
platform::Doc pretty(const Target& target);
platform::Doc pretty(const std::vector<ITP>& itps);
platform::Doc pretty(const std::vector<DifferentiableLogicID>& logics);
platform::Doc pretty(const std::vector<SecondaryTypeSystem>& systems);
platform::Doc pretty(const std::vector<Target>& targets);

// Enumeration in declaration order. A position outside the range, or a step past either end, is
// a developer error naming the type.
int fromEnum(ITP itp);
int fromEnum(DifferentiableLogicID logic);
int fromEnum(SecondaryTypeSystem system);
int fromEnum(ListableEntities entities);
ITP itpFromEnum(int position);
DifferentiableLogicID differentiableLogicIDFromEnum(int position);
SecondaryTypeSystem secondaryTypeSystemFromEnum(int position);
ListableEntities listableEntitiesFromEnum(int position);
ITP succ(ITP itp);
ITP pred(ITP itp);
DifferentiableLogicID succ(DifferentiableLogicID logic);
DifferentiableLogicID pred(DifferentiableLogicID logic);
SecondaryTypeSystem succ(SecondaryTypeSystem system);
SecondaryTypeSystem pred(SecondaryTypeSystem system);
ListableEntities succ(ListableEntities entities);
ListableEntities pred(ListableEntities entities);

// Every value, first to last.
std::vector<ITP> allITPs();
std::vector<DifferentiableLogicID> allDifferentiableLogicIDs();
std::vector<SecondaryTypeSystem> allSecondaryTypeSystems();
std::vector<ListableEntities> allListableEntities();

// Ranges in declaration order: from `from` to the last value, from `from` to `to` (empty when
// `to` comes first), and stepped ranges `from, then, ...` that stop at `to` (counting down when
// `then` comes first; a zero step, which would never end, is a developer error).
std::vector<ITP> enumFrom(ITP from);
std::vector<DifferentiableLogicID> enumFrom(DifferentiableLogicID from);
std::vector<SecondaryTypeSystem> enumFrom(SecondaryTypeSystem from);
std::vector<ListableEntities> enumFrom(ListableEntities from);
std::vector<ITP> enumFromTo(ITP from, ITP to);
std::vector<DifferentiableLogicID> enumFromTo(DifferentiableLogicID from, DifferentiableLogicID to);
std::vector<SecondaryTypeSystem> enumFromTo(SecondaryTypeSystem from, SecondaryTypeSystem to);
std::vector<ListableEntities> enumFromTo(ListableEntities from, ListableEntities to);
std::vector<ITP> enumFromThenTo(ITP from, ITP then, ITP to);
std::vector<DifferentiableLogicID> enumFromThenTo(DifferentiableLogicID from, DifferentiableLogicID then,
                                                  DifferentiableLogicID to);
std::vector<SecondaryTypeSystem> enumFromThenTo(SecondaryTypeSystem from, SecondaryTypeSystem then,
                                                SecondaryTypeSystem to);
std::vector<ListableEntities> enumFromThenTo(ListableEntities from, ListableEntities then, ListableEntities to);

// The result of reading a value from the front of a text: the value and the text left after it.
template <class T>
struct ReadResult {
    T value;
    std::string_view rest;
    bool operator==(const ReadResult&) const = default;
};

// Reads one token equal to a printed name, after leading white space, possibly enclosed in any
// number of balanced parentheses. The text after the token is left to the caller.
std::optional<ReadResult<ITP>> readITP(std::string_view text);
std::optional<ReadResult<DifferentiableLogicID>> readDifferentiableLogicID(std::string_view text);

// The whole text must be a descriptive name ("Polarity", "Linearity", "Decidability").
std::optional<SecondaryTypeSystem> readSecondaryTypeSystem(std::string_view text);

// The target whose printed name is exactly the text (case-sensitive, nothing trimmed).
std::optional<Target> findTarget(std::string_view text);

}  // namespace quorlan
