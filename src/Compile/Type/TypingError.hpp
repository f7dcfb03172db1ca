#pragma once
// Typing errors over a builtin vocabulary, and the box through which one travels as the
// `TypingError` alternative of `CompileError` once the vocabulary is no longer known statically.

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Error.hpp"
#include "Compile/Type/Core.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

template <Vocabulary B>
struct MissingExplicitArgError {
  NamedBoundCtx ctx;
  ExprBinder<B> explicitBinder;
  ExprArg<B> nonExplicitArg;
};

template <Vocabulary B>
struct FunctionTypeMismatchError {
  NamedBoundCtx ctx;
  Expr<B> originalFunction;
  Expr<B> currentExpectedType;
  std::vector<ExprArg<B>> currentUncheckedArgs;
};

struct RelevantUseOfIrrelevantVariableError {
  Provenance provenance;
  syntax::Name irrelevantVariableName;
};

template <Vocabulary B>
struct FailedUnificationConstraintsError {
  FreeEnv<B> freeEnv;
  std::vector<WithCtx<B, Unify<B>>> failedConstraints;  // never empty
};

// Why an instance candidate was rejected: the document of the failure that rejected it, or the
// developer error of a failure that has no such document. Reading the latter raises that error.
// A failure's document is only laid out when it is first read: most rejections are never shown,
// and building their texts would cost more than the trials themselves.
class RejectionReason {
 public:
  static RejectionReason document(Doc d) {
    RejectionReason r;
    r.doc_ = std::make_shared<const Doc>(std::move(d));
    return r;
  }
  // The user-facing problem of the typing error, computed when first read.
  static RejectionReason ofTypingError(std::shared_ptr<const TypingErrorHolder> error) {
    RejectionReason r;
    r.error_ = std::move(error);
    return r;
  }
  static RejectionReason unexpectedErrorType() { return RejectionReason(); }

  bool hasDocument() const { return doc_ != nullptr || error_ != nullptr; }
  // The document; developer error "Unexpected error type when extracting error for instances"
  // when there is none.
  const Doc& doc() const;

 private:
  RejectionReason() = default;
  std::shared_ptr<const TypingErrorHolder> error_;
  mutable std::shared_ptr<const Doc> doc_;
};

template <Vocabulary B>
using ExploredCandidate = std::pair<Contextualised<InstanceCandidate<B>, BoundCtx<Expr<B>>>, RejectionReason>;

template <Vocabulary B>
struct FailedInstanceConstraintError {
  FreeEnv<B> freeEnv;
  WithCtx<B, Resolve<B>> failedConstraint;
  std::vector<ExploredCandidate<B>> exploredCandidates;
};

// The alternatives, in the catalogue's order.
template <Vocabulary B>
struct MissingExplicitArg {
  MissingExplicitArgError<B> error;
};
template <Vocabulary B>
struct FunctionTypeMismatch {
  FunctionTypeMismatchError<B> error;
};
struct RelevantUseOfIrrelevantVariable {
  RelevantUseOfIrrelevantVariableError error;
};
template <Vocabulary B>
struct FailedUnificationConstraints {
  FailedUnificationConstraintsError<B> error;
};
template <Vocabulary B>
struct FailedInstanceConstraint {
  FailedInstanceConstraintError<B> error;
};
template <Vocabulary B>
struct FailedIndexConstraintTooBig {
  ConstraintContext<B> context;
  std::int64_t index = 0;
  std::int64_t size = 0;
};
template <Vocabulary B>
struct FailedIndexConstraintUnknown {
  ConstraintContext<B> context;
  Value<B> index;
  Value<B> size;
};
template <Vocabulary B>
struct UnsolvedConstraints {
  std::vector<WithCtx<B, Constraint<B>>> constraints;  // never empty
};
struct UnsolvedMetas {
  std::vector<std::pair<MetaID, Provenance>> metas;  // never empty
};

template <Vocabulary B>
using TypingError =
    std::variant<MissingExplicitArg<B>, FunctionTypeMismatch<B>, RelevantUseOfIrrelevantVariable,
                 FailedUnificationConstraints<B>, FailedInstanceConstraint<B>, FailedIndexConstraintTooBig<B>,
                 FailedIndexConstraintUnknown<B>, UnsolvedConstraints<B>, UnsolvedMetas>;

// The constructor name of the error's kind, such as "UnsolvedMetas".
template <Vocabulary B>
std::string typingErrorKindName(const TypingError<B>& e) {
  static const char* const names[] = {"MissingExplicitArg",
                                      "FunctionTypeMismatch",
                                      "RelevantUseOfIrrelevantVariable",
                                      "FailedUnificationConstraints",
                                      "FailedInstanceConstraint",
                                      "FailedIndexConstraintTooBig",
                                      "FailedIndexConstraintUnknown",
                                      "UnsolvedConstraints",
                                      "UnsolvedMetas"};
  return names[e.index()];
}

// Where the error is reported.
template <Vocabulary B>
Provenance typingErrorProvenance(const TypingError<B>& e) {
  return std::visit(
      platform::Overloaded{
          [](const MissingExplicitArg<B>& x) { return x.error.nonExplicitArg.provenance; },
          [](const FunctionTypeMismatch<B>& x) { return provenanceOf(x.error.originalFunction); },
          [](const RelevantUseOfIrrelevantVariable& x) { return x.error.provenance; },
          [](const FailedUnificationConstraints<B>& x) {
            return x.error.failedConstraints.empty() ? noProvenance
                                                     : x.error.failedConstraints.front().contextOf.creationProvenance;
          },
          [](const FailedInstanceConstraint<B>& x) { return x.error.failedConstraint.contextOf.creationProvenance; },
          [](const FailedIndexConstraintTooBig<B>& x) { return x.context.creationProvenance; },
          [](const FailedIndexConstraintUnknown<B>& x) { return x.context.creationProvenance; },
          [](const UnsolvedConstraints<B>& x) {
            return x.constraints.empty() ? noProvenance : x.constraints.front().contextOf.creationProvenance;
          },
          [](const UnsolvedMetas& x) { return x.metas.empty() ? noProvenance : x.metas.front().second; }},
      e);
}

// The debug form: the kind and its fields.
template <Vocabulary B>
std::string showTypingError(const TypingError<B>& e, int prec = 0) {
  using show_detail::list;
  std::string out = typingErrorKindName<B>(e) + " " +
                    std::visit(
                        platform::Overloaded{
                            [](const MissingExplicitArg<B>& x) {
                              return "(MissingExplicitArgError {explicitBinder = " +
                                     showBinderExpr<B>(x.error.explicitBinder) +
                                     ", nonExplicitArg = " + showArgExpr<B>(x.error.nonExplicitArg) + "})";
                            },
                            [](const FunctionTypeMismatch<B>& x) {
                              return "(FunctionTypeMismatchError {originalFunction = " +
                                     showExpr<B>(x.error.originalFunction) +
                                     ", currentExpectedType = " + showExpr<B>(x.error.currentExpectedType) +
                                     ", currentUncheckedArgs = " + show_detail::exprArgs<B>(x.error.currentUncheckedArgs) +
                                     "})";
                            },
                            [](const RelevantUseOfIrrelevantVariable& x) {
                              return "(RelevantUseOfIrrelevantVariableError {irrelevantVariableName = \"" +
                                     x.error.irrelevantVariableName + "\"})";
                            },
                            [](const FailedUnificationConstraints<B>& x) {
                              return "(FailedUnificationConstraintsError {failedConstraints = " +
                                     list(x.error.failedConstraints,
                                          [](const WithCtx<B, Unify<B>>& c) { return showWithCtx<B>(c); }) +
                                     "})";
                            },
                            [](const FailedInstanceConstraint<B>& x) {
                              return "(FailedInstanceConstraintError {failedConstraint = " +
                                     showWithCtx<B>(x.error.failedConstraint) + ", exploredCandidates = " +
                                     list(x.error.exploredCandidates,
                                          [](const ExploredCandidate<B>& c) { return show(c.first.objectIn); }) +
                                     "})";
                            },
                            [](const FailedIndexConstraintTooBig<B>& x) {
                              return show(x.context, 11) + " " + std::to_string(x.index) + " " + std::to_string(x.size);
                            },
                            [](const FailedIndexConstraintUnknown<B>& x) {
                              return show(x.context, 11) + " " + showValue<B>(x.index, 11) + " " + showValue<B>(x.size, 11);
                            },
                            [](const UnsolvedConstraints<B>& x) {
                              return list(x.constraints, [](const WithCtx<B, Constraint<B>>& c) { return showWithCtx<B>(c); });
                            },
                            [](const UnsolvedMetas& x) {
                              return list(x.metas, [](const std::pair<MetaID, Provenance>& m) {
                                return std::string("(") + showMetaID(m.first) + "," + syntax::showProvenance(m.second) + ")";
                              });
                            }},
                        e);
  return prec >= 11 ? std::string("(") + out + ")" : out;
}

// The user-facing explanation of a typing error. Defined with the other error texts, in
// Compile/Print/TypingErrorImpl.hpp, and instantiated once per vocabulary.
template <Vocabulary B>
UserError typingErrorDetails(const TypingError<B>& e);

extern template UserError typingErrorDetails<Builtin>(const TypingError<Builtin>&);

// The typing error of vocabulary B inside `CompileError`.
template <Vocabulary B>
class TypingErrorBox final : public TypingErrorHolder {
 public:
  explicit TypingErrorBox(TypingError<B> e) : error_(std::move(e)) {}
  const TypingError<B>& typingError() const { return error_; }
  UserError typingErrorDetails() const override { return typecheck::typingErrorDetails<B>(error_); }
  std::string show(int prec) const override { return showTypingError<B>(error_, prec); }

 private:
  TypingError<B> error_;
};

template <Vocabulary B>
CompileError toCompileError(TypingError<B> e) {
  return errors::TypingError{std::make_shared<const TypingErrorBox<B>>(std::move(e))};
}

// Raises the typing error through the compile-error channel.
template <Vocabulary B>
[[noreturn]] void throwTypingError(TypingError<B> e) {
  throw toCompileError<B>(std::move(e));
}

// The vocabulary's typing error inside a compile error, or nullptr.
template <Vocabulary B>
const TypingError<B>* typingErrorOf(const CompileError& e) {
  const auto* t = e.as<errors::TypingError>();
  if (!t || !t->error) return nullptr;
  const auto* box = dynamic_cast<const TypingErrorBox<B>*>(t->error.get());
  return box ? &box->typingError() : nullptr;
}

}  // namespace quorlan::typecheck
