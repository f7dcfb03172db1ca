/*
 * Turns resources from global declarations into parameters in one forward walk over the program.
 * For each declaration the walk gathers the resources it needs, builds a telescope of binders for
 * them, rewrites the references beneath those binders and records the need, so that later
 * declarations pass the same resources on. `FuncState` carries this knowledge from one declaration
 * to the next, which is why declarations must arrive in dependency order: asking for the usage of
 * one not yet processed fails.
 */
#include "Compile/FunctionaliseResources.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Data/FreeEnv.hpp"
#include "Compile/Descope.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Code/ExprFreeVars.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan {

namespace {

using platform::text;
using StdExpr = Expr<Builtin>;
using StdBinder = ExprBinder<Builtin>;

// Grows as declarations are processed. A resource enters the resource members only after its own
// type has been rewritten, so its telescope can hold earlier resources alone.
struct FuncState {
    // The resources in declaration order, each with its functionalised type.
    std::vector<std::pair<std::string, StdExpr>> resourceDeclarations;
    // Keyed by the bare name, the same key that the sets of used resources and the telescope names
    // have.
    std::map<std::string, std::size_t> resourcePosition;
    // What each declaration processed so far needs, directly or transitively, in resource order.
    std::map<Identifier, std::vector<std::string>> resourceUsageFreeCtx;

    bool isResource(const Identifier& id) const { return resourcePosition.contains(id.name); }

    // The default argument captures the caller's location, so a failed lookup is reported where
    // the question was asked. An empty list is the normal answer for a declaration that needs
    // nothing.
    const std::vector<std::string>& usageOf(const Identifier& id, std::source_location location =
                                                                      std::source_location::current()) const {
        return lookupInFreeCtx(id, resourceUsageFreeCtx, CallTrail{{"lookupInFreeCtx", location}}, location);
    }
};

// One traversal: the resources named in `e`, plus those its references need.
std::set<std::string> resourcesUsedIn(const FuncState& state, const StdExpr& e) {
    // The set drops repeats but orders by name; `resourceTelescope` restores declaration order.
    std::set<std::string> used;
    traverseFreeVarsM<Builtin>(
        [](const StdBinder&, auto&& body) { return body(); },
        [&](const auto& recurse, const Provenance& q, const Identifier& y, const std::vector<ExprArg<Builtin>>& args) {
            // The callback receives the whole application, so it must visit the arguments itself;
            // otherwise a resource that occurs only inside an argument would be missed.
            for (const ExprArg<Builtin>& a : args) recurse(a.expr);
            if (state.isResource(y)) used.insert(y.name);
            // Usage lists are already transitive, so one lookup suffices: if g needs `net` and f
            // calls g, f gets `net` here without a look into g's body.
            for (const std::string& n : state.usageOf(y)) used.insert(n);
            // The rebuilt expression is discarded; the traversal is run only to fill `used`.
            return StdExpr::FreeVar(q, y);
        },
        e);
    return used;
}

// The resource binders for one expression: Pi binders in front of a type, lambdas in front of a
// body. `names[i]` is the resource bound by `binders[i]`, outermost first.
struct Telescope {
    bool isType;
    Provenance provenance;
    std::vector<StdBinder> binders;
    std::vector<std::string> names;

    StdExpr wrap(StdExpr e) const {
        // Wraps from the last binder to the first, so that `binders[0]` ends up outermost: binders
        // a and b around e give a, then b, then e.
        for (std::size_t i = binders.size(); i-- > 0;) {
            e = isType ? StdExpr::Pi(provenance, binders[i], std::move(e)) : StdExpr::Lam(provenance, binders[i], std::move(e));
        }
        return e;
    }
};

Telescope resourceTelescope(const FuncState& state, bool isType, const Provenance& p, const std::set<std::string>& used) {
    Telescope t{isType, p, {}, {}};
    // Walking the declarations instead of `used` puts the binders in declaration order. Usage
    // lists are copied from these names, so the arguments passed at a reference line up with the
    // binders of the declaration it names.
    for (const auto& [name, type] : state.resourceDeclarations) {
        if (!used.contains(name)) continue;
        syntax::BinderNamingForm naming =
            isType ? syntax::BinderNamingForm{syntax::OnlyType{}} : syntax::BinderNamingForm{syntax::OnlyName{name}};
        // `type` needs no index shift although earlier binders may stand in front of it: it is the
        // type of a top-level declaration, with the resources it needs already bound inside it.
        t.binders.push_back(StdBinder{p, syntax::BinderDisplayForm{std::move(naming), true}, syntax::Explicit,
                                      syntax::Relevant, type});
        t.names.push_back(name);
    }
    return t;
}

// Rewrites every reference: a resource becomes the bound variable of its binder, and a
// declaration that needs resources gets them as its first arguments. Then the binders are put in
// front.
StdExpr functionaliseExpr(const FuncState& state, const Telescope& telescope, const StdExpr& e) {
    // The telescope stands outside the whole expression, so the i-th resource has binding level i.
    std::map<std::string, std::int64_t> position;
    for (std::size_t i = 0; i < telescope.names.size(); ++i) position.emplace(telescope.names[i], static_cast<std::int64_t>(i));
    const auto k = static_cast<std::int64_t>(telescope.names.size());
    // Counts the expression's own binders around the current point; the k telescope binders are
    // added separately.
    std::int64_t depth = 0;

    const auto boundResource = [&](const Provenance& q, const std::string& name) {
        const auto found = position.find(name);
        if (found == position.end()) syntax::internalScopingError(text("resource functionalisation"));
        // Converts the fixed level to an index counted from the innermost binder. With k = 2 and
        // one binder entered, three are in scope, so the resource at level 0 gets index 2 and the
        // one at level 1 gets index 1.
        return StdExpr::BoundVar(q, dbLevelToIndex(Lv(depth + k), Lv(found->second)));
    };

    // Bound variables already in `e` keep their indices, because the new binders are added outside
    // the binders they refer to.
    StdExpr rewritten = traverseFreeVarsM<Builtin>(
        [&](const StdBinder&, auto&& body) {
            ++depth;
            StdExpr out = body();
            --depth;
            return out;
        },
        [&](const auto& recurse, const Provenance& q, const Identifier& y, const std::vector<ExprArg<Builtin>>& args) {
            std::vector<ExprArg<Builtin>> own;
            own.reserve(args.size());
            for (const ExprArg<Builtin>& a : args) own.push_back(ExprArg<Builtin>{a.provenance, a.visibility, a.relevance, recurse(a.expr)});
            StdExpr head = state.isResource(y) ? boundResource(q, y.name) : StdExpr::FreeVar(q, y);
            std::vector<ExprArg<Builtin>> all;
            // Resources go before the written arguments, matching the binders placed in front of
            // y's type. If g needs `net` and `data`, `g x` becomes `g net data x`.
            for (const std::string& n : state.usageOf(y)) {
                all.push_back(ExprArg<Builtin>{q, syntax::Explicit, syntax::Relevant, boundResource(q, n)});
            }
            for (ExprArg<Builtin>& a : own) all.push_back(std::move(a));
            return normAppList(head, std::move(all));
        },
        e);
    return telescope.wrap(std::move(rewritten));
}

platform::Doc prettyNames(const std::vector<std::string>& names) {
    std::vector<platform::Doc> docs;
    for (const std::string& n : names) docs.push_back(text(n));
    return platform::list(docs);
}

// The declaration's output (none for a resource), with the state updated for the ones after it.
std::optional<syntax::GenericDecl<StdExpr>> functionaliseDecl(Logger& logger, FuncState& state,
                                                              const syntax::GenericDecl<StdExpr>& decl) {
    const Identifier& x = syntax::identifierOf(decl);
    return logCompilerPass(logger, LoggingLevel::MaxDetail, text("functionalising '" + x.name + "'"),
                           [&]() -> std::optional<syntax::GenericDecl<StdExpr>> {
        if (std::holds_alternative<syntax::DefRecord<StdExpr>>(decl)) {
            // Types name record types; a record needs no resource.
            state.resourceUsageFreeCtx.insert_or_assign(x, std::vector<std::string>{});
            return decl;
        }
        if (const auto* a = std::get_if<syntax::DefAbstract<StdExpr>>(&decl)) {
            // A resource's type may itself mention earlier resources; these become Pi binders
            // here, and later references to x pass them along.
            const Telescope pis = resourceTelescope(state, true, a->provenance, resourcesUsedIn(state, a->type));
            StdExpr type = functionaliseExpr(state, pis, a->type);
            state.resourceUsageFreeCtx.insert_or_assign(x, pis.names);
            if (std::holds_alternative<syntax::PostulateDef>(a->sort)) {
                return syntax::DefAbstract<StdExpr>{a->provenance, x, a->sort, std::move(type)};
            }
            // The size is read before the append below, so it is the index of the new entry. The
            // stored type then serves as the binder type in later telescopes, while the
            // declaration itself yields no output.
            state.resourcePosition.emplace(x.name, state.resourceDeclarations.size());
            state.resourceDeclarations.emplace_back(x.name, std::move(type));
            return std::nullopt;
        }
        const auto& f = std::get<syntax::DefFunction<StdExpr>>(decl);
        std::set<std::string> used = resourcesUsedIn(state, f.type);
        // Type and body share one set, so the lambdas match the Pi binders one for one, even when
        // a resource occurs in only one of the two.
        used.merge(resourcesUsedIn(state, f.body));
        const Telescope pis = resourceTelescope(state, true, f.provenance, used);
        const Telescope lams = resourceTelescope(state, false, f.provenance, used);
        StdExpr type = functionaliseExpr(state, pis, f.type);
        StdExpr body = functionaliseExpr(state, lams, f.body);
        logDebugM(logger, LoggingLevel::MaxDetail,
                  [&] { return text("Prepending resources") + platform::space() + prettyNames(pis.names); });
        logDebugM(logger, LoggingLevel::MaxDetail, [&] {
            return syntax::printExternal(syntax::GenericDecl<syntax::Expr>{syntax::DefFunction<syntax::Expr>{
                f.provenance, x, f.annotations, clean(descopeExpr(type, NamedBoundCtx())),
                clean(descopeExpr(body, NamedBoundCtx()))}});
        });
        // Both telescopes hold the same names, so either list describes the arguments that later
        // references must pass.
        state.resourceUsageFreeCtx.insert_or_assign(x, pis.names);
        return syntax::DefFunction<StdExpr>{f.provenance, x, f.annotations, std::move(type), std::move(body)};
    });
}

}  // namespace

CoreProg functionaliseResources(Logger& logger, const CoreProg& program) {
    return logCompilerPass(logger, LoggingLevel::MinDetail, text("resource functionalisation"), [&] {
        FuncState state;
        CoreProg out;
        for (const syntax::GenericDecl<StdExpr>& decl : program) {
            if (auto kept = functionaliseDecl(logger, state, decl)) out.push_back(std::move(*kept));
        }
        return out;
    });
}

}  // namespace quorlan
