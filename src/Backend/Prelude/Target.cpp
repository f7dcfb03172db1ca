/*
 * Converts the enumerations behind a compilation target to and from text and positions, and lists
 * their ranges. One `Names` specialization per enumeration holds its type name and text tables;
 * the templates below it work from those tables and leave stepping and range building to the
 * `enumeration` helpers. The public overloads mostly just select an instantiation. A table is
 * indexed by the enumerator's value, so its entries must stay in the order in which the header
 * declares the enumerators. `Target` has no table of its own: it is shown through the value it
 * carries, and `findTarget` searches the printed names of the carried types.
 */
#include "Backend/Prelude/Target.hpp"

#include <array>

#include "Backend/Prelude/Enumeration.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace {

// What the generic enumeration code needs to know of each enumeration.
template <class E>
struct Names;

template <>
struct Names<ITP> {
    // Handed to the `enumeration` helpers so that their errors can name the type.
    static constexpr const char* type = "ITP";
    static constexpr std::array<const char*, 2> printed{"Agda", "Rocq"};
    static constexpr std::array<const char*, 2> descriptive{"Agda", "Rocq"};
};

template <>
struct Names<DifferentiableLogicID> {
    static constexpr const char* type = "DifferentiableLogicID";
    // The size is written by hand: one name too many does not compile, but one too few leaves a
    // null pointer in the last slot, from which no string can be built. Raise the size together
    // with the list.
    static constexpr std::array<const char*, 7> printed{"QuorlanLoss",     "DL2Loss",     "GodelLoss", "LukasiewiczLoss",
                                                        "ProductLoss",     "YagerLoss",   "STLLoss"};
    static constexpr std::array<const char*, 7> descriptive = printed;
};

template <>
struct Names<SecondaryTypeSystem> {
    static constexpr const char* type = "SecondaryTypeSystem";
    static constexpr std::array<const char*, 3> printed{"PolarityTypes", "LinearityTypes", "DecidabilityTypes"};
    // The one enumeration whose two tables differ. `show` prints "PolarityTypes" while `pretty`
    // and `readSecondaryTypeSystem` use "Polarity", so the output of `show` cannot be read back by
    // that reader.
    static constexpr std::array<const char*, 3> descriptive{"Polarity", "Linearity", "Decidability"};
};

// Has no descriptive table, so `descriptive` cannot be instantiated for this type, and there is no
// `pretty` overload for it either.
template <>
struct Names<ListableEntities> {
    static constexpr const char* type = "ListableEntities";
    static constexpr std::array<const char*, 2> printed{"ExternalResources", "Properties"};
};

// The length of the printed table stands for the number of enumerators. It bounds `toEnum` and
// `successor`, ends `all` and limits the search in `readPrinted`, so a new enumerator is unknown
// to them until its name is in the table.
template <class E>
constexpr int countOf() {
    return static_cast<int>(Names<E>::printed.size());
}

template <class E>
E toEnum(int position) {
    return enumeration::toEnum<E>(Names<E>::type, countOf<E>(), position);
}

template <class E>
E successor(E value) {
    return enumeration::successor(Names<E>::type, countOf<E>(), value);
}

template <class E>
E predecessor(E value) {
    // No count is passed, since the lower end is position 0 for every enumeration here.
    return enumeration::predecessor(Names<E>::type, value);
}

template <class E>
std::vector<E> rangeFromThenTo(E from, E then, E to) {
    return enumeration::rangeFromThenTo(Names<E>::type, from, then, to);
}

using enumeration::rangeFromTo;

template <class E>
std::vector<E> all() {
    // Relies on the enumerators being numbered from 0 without gaps: for `ITP` the count is 2, so
    // the range runs from position 0 to position 1.
    return rangeFromTo(static_cast<E>(0), static_cast<E>(countOf<E>() - 1));
}

template <class E>
std::string printed(E value) {
    // `at` checks the bound, so a value cast from a position outside the table throws instead of
    // reading past its end.
    return Names<E>::printed.at(static_cast<std::size_t>(value));
}

template <class E>
std::string descriptive(E value) {
    return Names<E>::descriptive.at(static_cast<std::size_t>(value));
}

// A token is a maximal run of letters, digits, '_' and '\''. The test does not depend on the
// process's locale; bytes of multi-byte UTF-8 characters count as letters, so "Rocqé" is one token
// and not the name "Rocq" followed by a rest.
bool isTokenChar(char c) {
    // Plain `char` may be signed, which would make bytes from 0x80 up negative and fail the last
    // comparison below.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '\'' || byte >= 0x80;
}

// A fixed set of characters, for the same independence of the locale as in `isTokenChar`.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only moves the start of the view, so the result points into the caller's characters and lives no
// longer than they do. The same holds for the `rest` that `readPrinted` returns.
std::string_view skipSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    return text;
}

// One token equal to a printed name, possibly inside balanced parentheses, after white space.
template <class E>
std::optional<ReadResult<E>> readPrinted(std::string_view text) {
    text = skipSpace(text);
    // Counts the parentheses opened before the token, each of which must be closed after it. For "
    // ( (Agda) ) x" the count reaches 2, the token is "Agda", both closings are consumed and the
    // rest is " x".
    int open = 0;
    while (!text.empty() && text.front() == '(') {
        ++open;
        text = skipSpace(text.substr(1));
    }
    // The whole run is taken before any comparison, so "Agda2" is one token that matches nothing,
    // rather than "Agda" with "2" left over. With no token character at the front the token is
    // empty, and no printed name equals it.
    std::size_t length = 0;
    while (length < text.size() && isTokenChar(text[length])) ++length;
    std::string_view token = text.substr(0, length);
    text.remove_prefix(length);
    for (int i = 0; i < countOf<E>(); ++i) {
        if (token != Names<E>::printed[static_cast<std::size_t>(i)]) continue;
        for (; open > 0; --open) {
            text = skipSpace(text);
            // An unclosed parenthesis rejects the whole reading: "((Agda)" gives nothing although
            // the name matched.
            if (text.empty() || text.front() != ')') return std::nullopt;
            text.remove_prefix(1);
        }
        // Only white space in front of an expected closing parenthesis has been skipped, so any
        // that follows the value is still in the rest.
        return ReadResult<E>{static_cast<E>(i), text};
    }
    return std::nullopt;
}

}  // namespace

std::string show(ITP itp) { return printed(itp); }
std::string show(DifferentiableLogicID logic) { return printed(logic); }
std::string show(SecondaryTypeSystem system) { return printed(system); }
std::string show(ListableEntities entities) { return printed(entities); }

std::string show(const Target& target) {
    if (const ITP* itp = target.itp()) return show(*itp);
    if (const QueryFormatID* format = target.queryFormat()) return show(*format);
    // Reached only when the other two kinds are ruled out, so the pointer is not null. A fourth
    // kind in `Target` would need its own test before this line, and likewise in `pretty`.
    return show(*target.logic());
}

std::string show(const std::vector<Target>& targets) {
    // An empty list gives "[]", and no space follows the commas.
    std::string text = "[";
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (i > 0) text += ",";
        text += show(targets[i]);
    }
    return text + "]";
}

platform::Doc pretty(ITP itp) { return platform::text(descriptive(itp)); }
platform::Doc pretty(DifferentiableLogicID logic) { return platform::text(descriptive(logic)); }
platform::Doc pretty(SecondaryTypeSystem system) { return platform::text(descriptive(system)); }

platform::Doc pretty(const Target& target) {
    if (const ITP* itp = target.itp()) return pretty(*itp);
    if (const QueryFormatID* format = target.queryFormat()) return pretty(*format);
    return pretty(*target.logic());
}

namespace {
// `T` may be an enumeration or `Target`; the matching `pretty` overload is chosen for each
// element, so the list shows descriptive names rather than printed ones.
template <class T>
platform::Doc prettyValues(const std::vector<T>& values) {
    std::vector<platform::Doc> items;
    for (const T& value : values) items.push_back(pretty(value));
    return platform::list(items);
}
}  // namespace

platform::Doc pretty(const std::vector<ITP>& itps) { return prettyValues(itps); }
platform::Doc pretty(const std::vector<DifferentiableLogicID>& logics) { return prettyValues(logics); }
platform::Doc pretty(const std::vector<SecondaryTypeSystem>& systems) { return prettyValues(systems); }
platform::Doc pretty(const std::vector<Target>& targets) { return prettyValues(targets); }

// The plain cast gives the declaration position because the enumerators have no explicit values;
// giving one a value would break this as well as the table lookups.
int fromEnum(ITP itp) { return static_cast<int>(itp); }
int fromEnum(DifferentiableLogicID logic) { return static_cast<int>(logic); }
int fromEnum(SecondaryTypeSystem system) { return static_cast<int>(system); }
int fromEnum(ListableEntities entities) { return static_cast<int>(entities); }

// The reverse of `fromEnum`: the range check against the table length takes place in the helper,
// so a raw cast should not replace these calls.
ITP itpFromEnum(int position) { return toEnum<ITP>(position); }
DifferentiableLogicID differentiableLogicIDFromEnum(int position) { return toEnum<DifferentiableLogicID>(position); }
SecondaryTypeSystem secondaryTypeSystemFromEnum(int position) { return toEnum<SecondaryTypeSystem>(position); }
ListableEntities listableEntitiesFromEnum(int position) { return toEnum<ListableEntities>(position); }

ITP succ(ITP itp) { return successor(itp); }
ITP pred(ITP itp) { return predecessor(itp); }
DifferentiableLogicID succ(DifferentiableLogicID logic) { return successor(logic); }
DifferentiableLogicID pred(DifferentiableLogicID logic) { return predecessor(logic); }
SecondaryTypeSystem succ(SecondaryTypeSystem system) { return successor(system); }
SecondaryTypeSystem pred(SecondaryTypeSystem system) { return predecessor(system); }
ListableEntities succ(ListableEntities entities) { return successor(entities); }
ListableEntities pred(ListableEntities entities) { return predecessor(entities); }

std::vector<ITP> allITPs() { return all<ITP>(); }
std::vector<DifferentiableLogicID> allDifferentiableLogicIDs() { return all<DifferentiableLogicID>(); }
std::vector<SecondaryTypeSystem> allSecondaryTypeSystems() { return all<SecondaryTypeSystem>(); }
std::vector<ListableEntities> allListableEntities() { return all<ListableEntities>(); }

// The last enumerator is named here and in the three overloads that follow, not taken from the
// table. A value added after it would appear in `allITPs` but be left out here until this bound is
// changed too.
std::vector<ITP> enumFrom(ITP from) { return rangeFromTo(from, ITP::Rocq); }
std::vector<DifferentiableLogicID> enumFrom(DifferentiableLogicID from) {
    return rangeFromTo(from, DifferentiableLogicID::STLLoss);
}
std::vector<SecondaryTypeSystem> enumFrom(SecondaryTypeSystem from) {
    return rangeFromTo(from, SecondaryTypeSystem::DecidabilityTypes);
}
std::vector<ListableEntities> enumFrom(ListableEntities from) { return rangeFromTo(from, ListableEntities::Properties); }

std::vector<ITP> enumFromTo(ITP from, ITP to) { return rangeFromTo(from, to); }
std::vector<DifferentiableLogicID> enumFromTo(DifferentiableLogicID from, DifferentiableLogicID to) {
    return rangeFromTo(from, to);
}
std::vector<SecondaryTypeSystem> enumFromTo(SecondaryTypeSystem from, SecondaryTypeSystem to) {
    return rangeFromTo(from, to);
}
std::vector<ListableEntities> enumFromTo(ListableEntities from, ListableEntities to) { return rangeFromTo(from, to); }

// The step is the distance from `from` to `then`. For the logics, `QuorlanLoss`, `GodelLoss` and
// `STLLoss` stand at positions 0, 2 and 6, so the range visits 0, 2, 4 and 6.
std::vector<ITP> enumFromThenTo(ITP from, ITP then, ITP to) { return rangeFromThenTo(from, then, to); }
std::vector<DifferentiableLogicID> enumFromThenTo(DifferentiableLogicID from, DifferentiableLogicID then,
                                                  DifferentiableLogicID to) {
    return rangeFromThenTo(from, then, to);
}
std::vector<SecondaryTypeSystem> enumFromThenTo(SecondaryTypeSystem from, SecondaryTypeSystem then,
                                                SecondaryTypeSystem to) {
    return rangeFromThenTo(from, then, to);
}
std::vector<ListableEntities> enumFromThenTo(ListableEntities from, ListableEntities then, ListableEntities to) {
    return rangeFromThenTo(from, then, to);
}

std::optional<ReadResult<ITP>> readITP(std::string_view text) { return readPrinted<ITP>(text); }

std::optional<ReadResult<DifferentiableLogicID>> readDifferentiableLogicID(std::string_view text) {
    return readPrinted<DifferentiableLogicID>(text);
}

// Compares the text as it stands, unlike `readITP`: surrounding white space, parentheses or a
// trailing rest make it fail.
std::optional<SecondaryTypeSystem> readSecondaryTypeSystem(std::string_view text) {
    for (SecondaryTypeSystem system : allSecondaryTypeSystems()) {
        if (text == descriptive(system)) return system;
    }
    return std::nullopt;
}

// Compares with `show`, so the printed name of a target leads back to it as long as no two
// candidates share a name. Provers are tried first, then query formats, then logics, and the first
// match wins.
std::optional<Target> findTarget(std::string_view text) {
    // Candidates are built by enumerating the carried types, so a value added to any of them is
    // found under its printed name without further change.
    for (ITP itp : allITPs()) {
        if (text == show(itp)) return Target(itp);
    }
    for (QueryFormatID format : allQueryFormatIDs()) {
        if (text == show(format)) return Target(format);
    }
    for (DifferentiableLogicID logic : allDifferentiableLogicIDs()) {
        if (text == show(logic)) return Target(logic);
    }
    return std::nullopt;
}

}  // namespace quorlan
