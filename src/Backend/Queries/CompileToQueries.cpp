#include "Backend/Queries/CompileToQueries.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/Error/Diagnose.hpp"
#include "Backend/Queries/UserVariableElimination/Eliminate.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/ExpandResources/ExpandResources.hpp"
#include "Syntax/Pretty.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {

namespace {

using platform::text;
using Result = MultiProperty<EmptyPayload>;

struct Walk {
  Logger& logger;
  StdIO& console;
  const QueryFormat& format;
  const CoreProg& program;
  const NetworkContext& networks;
  const std::optional<std::filesystem::path>& output;
  BackgroundOutputs* outputs;
};

struct PropertyRun {
  const Walk& walk;
  const FreeEnv<Builtin>& freeEnv;
  DeclarationSite site;
  std::int64_t id;
};

Result compileSingleProperty(const PropertyRun& p, const std::vector<std::int64_t>& indices, const StdValue& value) {
  const Walk& w = p.walk;
  PropertyAddress address{p.id, p.site.identifier.name, indices};
  std::optional<std::string> location;
  if (w.output) location = w.output->string();
  PropertyMetaData meta{w.format, w.networks, p.site, address, location};
  return logCompilerPass(w.logger, LoggingLevel::MinDetail,
                         text("property '") + text(prettyPropertyAddress(address)) + text("'"), [&] {
    // Each position numbers its queries from 1; its working set is dropped when it is done.
    Supply supply = Supply::countingFrom(1);
    PositionContext context{ElimContext{w.logger, p.freeEnv, meta}, w.console, supply};
    PlanStructure result = eliminateUserVariables(context, value);
    // The position's query files, and the plan of the position before, are complete before
    // anything else is reported or written.
    if (w.outputs) w.outputs->finish();
    if (result.isTrivial()) w.logger.logWarning(TrivialProperty{address, result.trivialValue()});
    if (w.output) {
      // A result or witness of an earlier run would otherwise be read as this plan's.
      removePropertyOutcome(*w.output, address);
      writePropertyVerificationPlan(w.console, w.logger, *w.output, address, PropertyVerificationPlan{result});
    }
    return singleProperty(address, EmptyPayload{});
  });
}

Result compileMultiProperty(const PropertyRun& p, const std::vector<std::int64_t>& indices, const StdValue& value) {
  std::optional<BoolTensorValue> view = toBoolTensorValue(value);
  if (!view) return compileSingleProperty(p, indices, value);
  std::vector<StdValue> elements;
  if (const auto* literal = std::get_if<VBoolTensorLiteral>(&*view)) {
    if (literal->tensor.shape().empty()) return compileSingleProperty(p, indices, value);
    for (const auto& sub : syntax::unstack(literal->tensor)) elements.push_back(fromBoolTensorValue(VBoolTensorLiteral{sub}));
  } else if (const auto* stack = std::get_if<VBoolStackTensor>(&*view)) {
    elements = stack->args.stackElements;
  } else {
    elements = std::get<VBoolVecLiteral>(*view).args.vecLitElements;
  }
  std::vector<Result> results;
  results.reserve(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    // The innermost position comes first.
    std::vector<std::int64_t> inner{static_cast<std::int64_t>(i)};
    inner.insert(inner.end(), indices.begin(), indices.end());
    results.push_back(compileMultiProperty(p, inner, elements[i]));
  }
  return multiProperty(std::move(results));
}

std::pair<std::string, Result> compileProperty(const Walk& w, const FreeEnv<Builtin>& freeEnv,
                                               const syntax::DefFunction<Expr<Builtin>>& decl, std::int64_t id) {
  return logCompilerPass(w.logger, LoggingLevel::MinDetail,
                         text("property '") + syntax::prettyIdentifier(decl.identifier) + text("'"), [&] {
    StdValue value = normaliseInEnv<Builtin>(w.logger, freeEnv, emptyBoundEnv<Builtin>(), decl.body);
    PropertyRun run{w, freeEnv, DeclarationSite{decl.identifier, decl.provenance}, id};
    try {
      return std::pair<std::string, Result>{decl.identifier.name, compileMultiProperty(run, {}, value)};
    } catch (const UnreadableQueryNumber& e) {
      // The format refused a number while writing a query: the user's error, in the format's words.
      throw CompileError(errors::UnreadableQueryNumber{e.userError().error});
    } catch (const CompileError& e) {
      // The elimination only knows the kind of the problem; the diagnosis builds the error.
      if (e.as<errors::UnsupportedAlternatingQuantifiers>()) {
        throw diagnoseAlternatingQuantifiers(w.logger, w.format.queryFormatID, w.program, run.site);
      }
      if (e.as<errors::UnsupportedNonLinearConstraint>()) {
        throw diagnoseNonLinearity(w.logger, w.format.queryFormatID, w.program, run.site);
      }
      throw;
    }
  });
}

}  // namespace

void compileToQueries(Logger& logger, StdIO& console, const QueryFormat& format, const CoreProg& program,
                      const Resources& resources, const std::optional<std::filesystem::path>& output) {
  logCompilerPass(logger, LoggingLevel::MinDetail, text("compilation of properties"), [&] {
    // Resources are read first: a missing or bad one ends the run before the output folder is
    // made or touched.
    ExpandedResources expanded = expandResources(logger, console, resources, program);
    if (output) {
      std::filesystem::create_directories(*output);
      // The index says the folder is complete: an earlier run's must not outlive this one's start.
      removeFileIfExists(specificationCacheIndexFileName(*output));
      removeStaleTemporaryFiles(*output);
    }
    // Query files and plans are written on the background worker while the next ones are
    // produced; each is complete and in place before anything after it is reported or written.
    std::optional<BackgroundOutputs> outputs;
    if (output) outputs.emplace(console, logger);
    Walk walk{logger, console, format, program, expanded.networkContext, output, outputs ? &*outputs : nullptr};
    NamedProperties<EmptyPayload> results;
    try {
      FreeCtx<Builtin> ctx = expanded.declarationContext;
      std::int64_t counter = 0;
      for (const auto& decl : expanded.program) {
        FreeEnv<Builtin> freeEnv = getFreeEnv(ctx);
        if (const auto* f = std::get_if<syntax::DefFunction<Expr<Builtin>>>(&decl)) {
          bool isProperty = false;
          for (syntax::Annotation a : f->annotations) isProperty = isProperty || a == syntax::AnnProperty;
          if (isProperty) results.push_back(compileProperty(walk, freeEnv, *f, counter++));
        }
        ctx = addDeclEntry(ctx, mkDeclCtxEntry(logger, freeEnv, decl));
      }
      if (outputs) outputs->finish();
    } catch (...) {
      // The files handed over before the failure are written as they would have been; a failure
      // among them came first and is raised instead.
      if (outputs) outputs->finishAfterFailure();
      throw;
    }
    if (results.empty()) throw CompileError(errors::NoPropertiesFound{});
    if (output) {
      writeSpecificationCache(console, *output, SpecificationCacheIndex{expanded.integrityInfo, std::move(results), format.queryFormatID});
    }
  });
}

}  // namespace quorlan
