#pragma once
// What the user reads when compilation fails: `details` turns every `CompileError` into the
// top-level `QuorlanError` that the driver prints, and `logCompileError` logs a failure once on its
// way to the driver. Every problem and fix text of the catalogue is built here (the typing errors
// in Compile/Print/TypingError); passes raise structured values only.

#include <concepts>
#include <string_view>
#include <utility>
#include <vector>

#include "Compile/Error.hpp"
#include "Data/BoundCtx.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IssueTracker.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Name.hpp"

namespace quorlan {

// `githubIssuesAddress` as a document.
Doc githubIssues();

// The name part of the identifier in single quotes: 'p'.
Doc prettyIdentName(const Identifier& identifier);

// The user-facing form of an error: `DError` with the document of a `DevError`, `EError` with the
// parser's own text for a raw parse failure, `UError` for everything else. Raises no
// `CompileError`; only a field that cannot be printed can fail, with a developer error.
QuorlanError details(const CompileError& error);

// An error type that can explain itself to the user.
template <class E>
concept MeaningfulError = requires(const E& e) {
  { details(e) } -> std::same_as<QuorlanError>;
};

// Runs the action; when it raises a `CompileError`, logs the printed details of the error once at
// `MinDetail` and raises the same error again. Nothing is logged on success, and the details are
// never built when the logger's level hides them.
template <class Action>
auto logCompileError(Logger& logger, Action&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const CompileError& error) {
    logDebugM(logger, LoggingLevel::MinDetail, [&] { return pretty(details(error)); });
    throw;
  }
}

// The explanation of an error met while re-checking a program under an auxiliary type system:
// the action that was being tried, the nested error printed as at the top level and indented by
// two, and a request to report it. Ends with a line break.
Doc errorInSubsystemMessage(const Doc& action, const CompileError& error);

// The message about properties with several network applications, for the given target: each
// application as the network's name and its argument, printed with the names of the bound
// variables in scope (newest first).
Doc multipleNetworkErrorMessages(const Doc& target, const std::vector<Name>& boundNames,
                                 const std::vector<std::pair<Name, errors::StdValue>>& applications);

}  // namespace quorlan
