/*
 * Turns a solver's answer to a query back into values of the user's variables. The replay seeds an
 * assignment from the answer by name, runs the stored steps front to back, each reading values
 * already present and adding its own, and finally picks out the user variables. A separate
 * reduction walks the same steps from the back to find which ones that replay depends on, then
 * renumbers the variables that remain. Both rely on the step order: a variable must be assigned by
 * the answer or an earlier step before a step reads it, and a missing value ends the replay with a
 * developer error.
 */
#include "Backend/Queries/UserVariableElimination/Reconstruct.hpp"

#include <algorithm>
#include <set>

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Compile/FourierMotzkinElimination.hpp"
#include "Compile/Print/Composite.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Pretty.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

namespace {

using platform::Doc;
using platform::text;

// The pass and the debug messages within it share this level, so they appear together.
constexpr LoggingLevel level = LoggingLevel::MidDetail;

// The name of level `lv` in a newest-first context, after checking that the level lies inside it.
const std::string& nameAt(const std::vector<std::string>& variableCtx, Lv lv) {
    if (lv.unLv < 0 || static_cast<std::uint64_t>(lv.unLv) >= variableCtx.size()) {
        detail::levelOutsideContext(variableCtx.size(), lv, std::source_location::current());
    }
    // Levels count from the oldest variable while the list starts with the newest: with three
    // names, level 0 is at index 2 and level 2 at index 0.
    return variableCtx[variableCtx.size() - 1 - static_cast<std::size_t>(lv.unLv)];
}

// Checks the element range of a stored tensor step against the context before anything builds
// its tensor (printing it included), so that a crafted plan cannot make the tensor larger than the
// context: both ends inside the context, in order, as many as the shape has elements.
void checkElementRange(const std::vector<std::string>& variableCtx, const CompilationStep& step) {
    const auto* tensorStep = std::get_if<InternalReconstructTensorVariable>(&step);
    if (tensorStep && tensorStep->range) {
        const ElementRange& range = *tensorStep->range;
        // Called only for the check; the returned name is dropped.
        nameAt(variableCtx, toLv(range.first));
        nameAt(variableCtx, toLv(range.last));
        std::int64_t count = 1;
        for (std::int64_t d : range.shape) {
            // A negative dimension or a product beyond 64 bits sets the count to -1, which matches
            // no ordered range, since such a range has at least one element. A zero dimension
            // gives 0 and is refused for the same reason, while an empty shape leaves 1, a single
            // element.
            if (d < 0 || __builtin_mul_overflow(count, d, &count)) {
                count = -1;
                break;
            }
        }
        // Both ends lie inside the context, so the difference cannot overflow.
        if (range.last < range.first || count != range.last.level.unLv - range.first.level.unLv + 1) {
            platform::developerError(text("The element variables of tensor variable " +
                                          std::to_string(tensorStep->variable.level.unLv) + " do not match its shape " +
                                          syntax::detail::shapeText(range.shape)));
        }
    }
}

[[noreturn]] void missingVariable(const std::vector<std::string>& variableCtx, TensorVariable v, TensorVariable missing) {
    const NamedBoundCtx names = namedCtxOf(variableCtx);
    platform::developerError(text("When reconstructing variable ") + prettyVariableWithNames(names, toLv(v)) +
                             text(" in counter-example, unable to find variable ") +
                             prettyVariableWithNames(names, toLv(missing)));
}

RationalTensor handleMissingError(const std::vector<std::string>& variableCtx, TensorVariable v,
                                  const std::variant<TensorVariable, RationalTensor>& result) {
    // The evaluators report a variable without a value by returning it in place of a tensor.
    // Handling that here lets the error name both the variable being rebuilt and the one it
    // lacked.
    if (const TensorVariable* missing = std::get_if<TensorVariable>(&result)) missingVariable(variableCtx, v, *missing);
    return std::get<RationalTensor>(result);
}

// The levels a step assigns, and those it reads.
template <class F>
void forEachAssigned(const CompilationStep& step, F&& f) {
    std::visit(platform::Overloaded{
                   [&](const SolveEquality& s) {
                       f(s.variable.level.unLv);
                       for (TensorVariable e : s.elementVariables) f(e.level.unLv);
                   },
                   [&](const SolveInequalities& s) { f(s.variable.level.unLv); },
                   [&](const InternalReconstructTensorVariable& s) { f(s.variable.level.unLv); },
               },
               step);
}

template <class F>
void forEachRead(const CompilationStep& step, F&& f) {
    std::visit(platform::Overloaded{
                   [&](const SolveEquality& s) {
                       for (const auto& [v, c] : s.expression.coefficients) f(v.level.unLv);
                   },
                   [&](const SolveInequalities& s) {
                       for (const auto* list : {&s.bounds.lowerBounds, &s.bounds.upperBounds})
                           for (const auto& bound : *list)
                               for (const auto& [v, c] : bound.linearExpr.coefficients) f(v.level.unLv);
                   },
                   [&](const InternalReconstructTensorVariable& s) {
                       // Without a range the step reads nothing; with one it reads each level
                       // between the ends, both included, even though only the ends are stored.
                       if (!s.range) return;
                       for (std::int64_t l = s.range->first.level.unLv; l <= s.range->last.level.unLv; ++l) f(l);
                   },
               },
               step);
}

}  // namespace

// Works in three passes: mark the needed steps from the back, gather the levels they and the store
// use, then rebuild store and steps with those levels numbered from 0 without gaps. The inputs are
// not modified.
ReconstructionParts keepWhatReconstructionReads(const VariableStore& store, const SharedSteps& steps) {
    const auto size = static_cast<std::int64_t>(store.quorlanVariableCtx.size());
    ReconstructionParts unchanged{store, steps};

    // Backwards from the result: a step is kept when it assigns a variable that the result or a
    // kept later step reads. What a kept step reads is added, never removed, so a variable assigned
    // twice keeps both steps: more than needed at worst, never less.
    // An equality's element variables are kept only when one of them is read: otherwise the step
    // assigns the tensor alone, as for a variable without elements.
    std::set<std::int64_t> live;
    // The user variables are the result of the replay, so the backward walk starts from them.
    for (UserVariable u : store.userVariables) live.insert(u.level.unLv);
    std::vector<char> keep(steps.size(), 0);
    std::vector<char> keepElements(steps.size(), 0);
    // The condition tests i before decrementing it, so the unsigned index runs from the last step
    // to 0 and an empty list is not entered.
    for (std::size_t i = steps.size(); i-- > 0;) {
        bool needed = false;
        forEachAssigned(steps[i], [&](std::int64_t l) { needed = needed || live.contains(l); });
        if (!needed) continue;
        keep[i] = 1;
        if (const auto* e = std::get_if<SolveEquality>(&steps[i]))
            keepElements[i] = std::any_of(e->elementVariables.begin(), e->elementVariables.end(),
                                          [&](TensorVariable v) { return live.contains(v.level.unLv); });
        // Reads are added after the step has been judged, so they affect only earlier steps. With
        // user variable 0 and the steps 1 := f(2), 0 := g(1), the last step is kept and makes 1
        // live, which keeps the first step and makes 2 live.
        forEachRead(steps[i], [&](std::int64_t l) { live.insert(l); });
    }

    // The levels kept, ascending, and their new numbers.
    std::set<std::int64_t> kept(live.begin(), live.end());
    // Query variables stay even if no kept step reads them, because the solver's answer names them
    // and createInitialAssignment rejects a name the mapping lacks.
    for (const auto& [name, v] : store.queryVariableMapping) kept.insert(v.level.unLv);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!keep[i]) continue;
        const auto* e = std::get_if<SolveEquality>(&steps[i]);
        // Elements that nobody reads get no number of their own, which is where the context
        // shrinks for large tensors; the tensor variable itself is still assigned and needs one.
        if (e != nullptr && !keepElements[i]) kept.insert(e->variable.level.unLv);
        else forEachAssigned(steps[i], [&](std::int64_t l) { kept.insert(l); });
    }
    // The set is sorted, so checking its smallest and largest level covers those between. This has
    // to come before the renumbering, which indexes by these levels.
    if (!kept.empty() && (*kept.begin() < 0 || *kept.rbegin() >= size)) return unchanged;
    const std::vector<std::int64_t> levels(kept.begin(), kept.end());
    auto renumber = [&](Lv l) {
        // The new number is the position among the kept levels: with levels 1, 4 and 7 kept, 4
        // becomes 1. The level must be in the list, since for another one lower_bound would return
        // the position of its next larger neighbour. Relative order is preserved.
        return Lv(static_cast<std::int64_t>(std::lower_bound(levels.begin(), levels.end(), l.unLv) - levels.begin()));
    };
    auto tensor = [&](TensorVariable v) { return TensorVariable(renumber(v.level)); };
    auto expression = [&](TensorLinearExpr e) {
        // The order of the terms survives, because renumbering never swaps two levels. Each
        // variable here has a number, as the reads of kept steps were added to the live set.
        for (auto& term : e.coefficients) term.first = tensor(term.first);
        return e;
    };

    ReconstructionParts out;
    // The context lists the newest variable first: level l is at position size - 1 - l.
    std::vector<std::string> names(levels.size());
    std::int64_t position = 0;
    store.quorlanVariableCtx.forEachName([&](std::string_view name) {
        // With five names, position 0 is level 4 and position 4 is level 0.
        const std::int64_t level = size - 1 - position++;
        auto it = std::lower_bound(levels.begin(), levels.end(), level);
        // The new list is newest first as well, so the index is mirrored: with levels 1 and 4
        // kept, level 4 is found at 1 and its name goes to slot 0, while level 1 goes to slot 1.
        // Names of dropped levels are passed over.
        if (it != levels.end() && *it == level) names[levels.size() - 1 - static_cast<std::size_t>(it - levels.begin())] = name;
    });
    out.store.quorlanVariableCtx = SharedNames(std::move(names));
    std::map<std::string, NetworkIOElementVariable> mapping;
    for (const auto& [name, v] : store.queryVariableMapping) mapping.emplace(name, NetworkIOElementVariable(renumber(v.level)));
    out.store.queryVariableMapping = SharedVariableMapping(std::move(mapping));
    for (UserVariable u : store.userVariables) out.store.userVariables.insert(UserVariable(renumber(u.level)));

    std::vector<CompilationStep> result;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!keep[i]) continue;
        std::visit(platform::Overloaded{
                       [&](const SolveEquality& s) {
                           SolveEquality r{tensor(s.variable), {}, expression(s.expression)};
                           // The list is left empty when its elements were not kept: they may be
                           // absent from the kept levels, and renumbering them would then yield
                           // another variable's number.
                           if (keepElements[i]) {
                               r.elementVariables.reserve(s.elementVariables.size());
                               for (TensorVariable e : s.elementVariables) r.elementVariables.push_back(tensor(e));
                           }
                           result.emplace_back(std::move(r));
                       },
                       [&](const SolveInequalities& s) {
                           SolveInequalities r{UserVariable(renumber(s.variable.level)), s.bounds};
                           for (auto* list : {&r.bounds.lowerBounds, &r.bounds.upperBounds})
                               for (auto& bound : *list) bound.linearExpr = expression(std::move(bound.linearExpr));
                           result.emplace_back(std::move(r));
                       },
                       // The whole range is kept, so its renumbered ends still enclose exactly its
                       // elements.
                       [&](const InternalReconstructTensorVariable& s) {
                           InternalReconstructTensorVariable r{tensor(s.variable), s.range};
                           if (r.range) {
                               r.range->first = tensor(r.range->first);
                               r.range->last = tensor(r.range->last);
                           }
                           result.emplace_back(std::move(r));
                       },
                   },
                   steps[i]);
    }
    out.steps = SharedSteps(std::move(result));
    return out;
}

WorkingAssignment createInitialAssignment(const std::map<std::string, NetworkIOElementVariable>& mapping,
                                          const std::map<std::string, mpq_class>& answer) {
    WorkingAssignment out;
    for (const auto& [name, value] : answer) {
        auto it = mapping.find(name);
        if (it == mapping.end()) platform::developerError(text("Solver returned additional unknown variable " + name));
        // Each answer becomes a tensor without dimensions, the form
        // constructTensorVariableFromElements demands of element values. A mapped name without an
        // answer is not refused here; its variable just stays unassigned.
        out.insert_or_assign(toTensorVar(it->second), RationalTensor(syntax::ZeroDimTensor(value)));
    }
    return out;
}

std::vector<std::pair<TensorVariable, RationalTensor>> constructElementsFromTensor(const std::vector<TensorVariable>& elements,
                                                                                    const RationalTensor& value) {
    std::vector<std::pair<TensorVariable, RationalTensor>> out;
    // Returning early spares expanding a possibly large tensor into its elements when no element
    // variable wants them.
    if (elements.empty()) return out;
    const std::vector<mpq_class> values = syntax::toVector(value);
    const std::size_t n = std::min(elements.size(), values.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(elements[i], syntax::ZeroDimTensor(values[i]));
    return out;
}

std::variant<TensorVariable, RationalTensor> constructTensorVariableFromElements(
    const WorkingAssignment& assignment, const syntax::Tensor<TensorVariable>& elements) {
    const std::vector<TensorVariable> vars = tensorVariableElements(elements);
    std::vector<mpq_class> values;
    values.reserve(vars.size());
    for (TensorVariable v : vars) {
        auto it = assignment.find(v);
        // The first variable without a value ends the search, and the caller turns it into the
        // error message.
        if (it == assignment.end()) return v;
        const RationalTensor& value = it->second;
        // Both conditions matter: a constant tensor may still have dimensions, and only a value
        // without any stands for a single element.
        if (!value.isConstant() || !value.shape().empty()) {
            platform::developerError(text("Element variables should have an empty tensor shape"));
        }
        values.push_back(value.constantValue());
    }
    // An element-less tensor is stored without its shape: it comes back as the empty tensor.
    if (elements.isConstant()) return RationalTensor(syntax::ConstantTensor(elements.shape(), values.front()));
    return RationalTensor::denseUnchecked(elements.shape(), std::move(values));
}

Doc prettyAssignment(const std::vector<std::string>& variableCtx, const WorkingAssignment& assignment) {
    const NamedBoundCtx names = namedCtxOf(variableCtx);
    std::vector<std::pair<Doc, Doc>> entries;
    entries.reserve(assignment.size());
    for (const auto& [v, value] : assignment) entries.emplace_back(prettyVariableWithNames(names, toLv(v)), prettyRationalTensor(value));
    return mapLayout(entries);
}

WorkingAssignment applyReconstructionStep(Logger& logger, const std::vector<std::string>& variableCtx,
                                          const WorkingAssignment& assignment, const CompilationStep& step) {
    // Must stay ahead of the logging below, because printing the step already makes use of its
    // range.
    checkElementRange(variableCtx, step);
    logDebugM(logger, level, [&] {
        return text("Variable assignment:") + platform::hardline() + platform::indent(2, prettyAssignment(variableCtx, assignment));
    });
    logDebugM(logger, level, [&] { return prettyStepInCtx(namedCtxOf(variableCtx), step); });

    // Each branch of the visit sets the variable and the value. Only an equality fills the
    // elements, so the other kinds of step write a single entry.
    TensorVariable variable;
    RationalTensor value = syntax::ZeroDimTensor(mpq_class(0));
    std::vector<TensorVariable> elements;
    std::visit(platform::Overloaded{
                   [&](const SolveEquality& s) {
                       variable = s.variable;
                       // The variable is set before the evaluation because a missing operand is
                       // reported together with it.
                       value = handleMissingError(variableCtx, variable, evaluateExpr(s.expression, assignment));
                       elements = s.elementVariables;
                   },
                   [&](const SolveInequalities& s) {
                       variable = toTensorVar(s.variable);
                       value = handleMissingError(variableCtx, variable,
                                                  reconstructFourierMotzkinVariableValue(s.bounds, assignment));
                   },
                   [&](const InternalReconstructTensorVariable&) {
                       // The match runs on the whole step rather than the visited alternative, and
                       // gives the variable together with the tensor of its element variables.
                       auto [v, tensor] = *matchReconstructTensorVariable(step);
                       variable = v;
                       value = handleMissingError(variableCtx, variable, constructTensorVariableFromElements(assignment, tensor));
                   },
               },
               step);

    logDebugM(logger, level, [&] {
        return text("Result: ") + prettyVariableWithNames(namedCtxOf(variableCtx), toLv(variable)) + text(" = ") +
               prettyRationalTensor(value);
    });
    // The step was evaluated against the old assignment; its results go into a copy, so the
    // caller's map stays as it was.
    WorkingAssignment out = assignment;
    // The elements are taken out of the value first, since the value is moved into the map
    // afterwards. Existing entries for these variables are overwritten.
    for (auto& [element, elementValue] : constructElementsFromTensor(elements, value)) {
        out.insert_or_assign(element, std::move(elementValue));
    }
    out.insert_or_assign(variable, std::move(value));
    return out;
}

UserVariableAssignment createFinalAssignment(const std::vector<std::string>& variableCtx,
                                             const std::set<UserVariable>& userVariables,
                                             const WorkingAssignment& assignment) {
    UserVariableAssignment out;
    for (const auto& [v, value] : assignment) {
        // A user variable without a value is left out of the result, not reported. Walking the
        // map, rather than the set of user variables, gives the ascending order.
        if (userVariables.count(UserVariable(toLv(v))) == 0) continue;
        out.assignments.emplace_back(nameAt(variableCtx, toLv(v)), value);
    }
    return out;
}

UserVariableAssignment reconstructUserVars(Logger& logger, const VariableStore& store, const VariableCompilationTrace& trace,
                                           const QueryVariableAssignment& answer) {
    return logCompilerPass(logger, level, text("calculation of problem space witness"), [&] {
        WorkingAssignment assignment = createInitialAssignment(store.queryVariableMapping, answer.values);
        for (const CompilationStep& step : trace.reconstructionSteps) {
            // Each step receives the assignment the previous one returned, so values accumulate
            // and a later step can read what an earlier one produced.
            assignment = applyReconstructionStep(logger, store.quorlanVariableCtx, assignment, step);
        }
        UserVariableAssignment result = createFinalAssignment(store.quorlanVariableCtx, store.userVariables, assignment);
        logDebugM(logger, level, [&] {
            return text("User variables:") + platform::hardline() + platform::indent(2, pretty(result));
        });
        return result;
    });
}

}  // namespace quorlan
