#pragma once
// The strategy-driven printer: expressions, values, arguments, binders, declarations and programs
// of any printable vocabulary, named or De Bruijn, alone or with the names of their context.
//
// A mode fixes the chain of stages an object goes through, by the object's kind:
//
//   Verbose            descope naively (indices "𝓲n", levels "𝓵n"), print in the internal syntax;
//                      any context paired with the object is never examined
//   Friendly           read values back at the depth of the names, descope with the names, clean
//                      for display, print in the external syntax
//   FriendlyEmptyCtx   as Friendly, with the empty names
//   Named              as Friendly, without cleaning
//   NamedShortVectors  as Named, with long vector literals shortened
//   External           named syntax printed in the external syntax
//
// A De Bruijn object is named from the context it is paired with (`Contextualised` over a
// `NamedBoundCtx` or a plain list of names, or a pair); a declaration or a program alone is closed
// and is named from the empty context. The printer is pure: it reads no state and logs nothing.

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Compile/Descope.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Prelude/Contextualised.hpp"
#include "Compile/Simplify.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Misc.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan {

enum class PrintMode { Verbose, Friendly, FriendlyEmptyCtx, Named, NamedShortVectors, External };

// The last stage: named syntax printed in the given syntax. A program prints its declarations in
// order, separated by a blank line; the empty program is the empty document.
Doc printAs(QuorlanLang lang, const syntax::Expr& e);
Doc printAs(QuorlanLang lang, const syntax::NamedArg& a);
Doc printAs(QuorlanLang lang, const syntax::NamedBinder& b);
Doc printAs(QuorlanLang lang, const syntax::GenericDecl<syntax::Expr>& d);
Doc printAs(QuorlanLang lang, const syntax::GenericProg<syntax::Expr>& p);

// `prettyUsing` with an explicit last stage, for named syntax.
struct PrintAs {
  QuorlanLang lang;
};
template <class T>
Doc prettyUsing(PrintAs strategy, const T& named) {
  return printAs(strategy.lang, named);
}

namespace print_detail {

// ---- Kinds of syntactic object --------------------------------------------------------------------

// The five shapes over an expression type E: E itself, an argument, a binder, a declaration and a
// program. `Shape<T>::Elem` is E; `map(f, x)` rebuilds x with f applied to every expression.
template <class T>
struct Shape {
  static constexpr bool known = false;
};
template <>
struct Shape<syntax::Expr> {
  static constexpr bool known = true;
  static constexpr bool closedForm = false;
  using Elem = syntax::Expr;
  template <class F>
  static auto map(F&& f, const syntax::Expr& e) {
    return f(e);
  }
};
template <Vocabulary B>
struct Shape<Expr<B>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = false;
  using Elem = Expr<B>;
  template <class F>
  static auto map(F&& f, const Expr<B>& e) {
    return f(e);
  }
};
template <Vocabulary B>
struct Shape<Value<B>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = false;
  using Elem = Value<B>;
  template <class F>
  static auto map(F&& f, const Value<B>& v) {
    return f(v);
  }
};
template <class E>
  requires Shape<E>::known
struct Shape<syntax::Arg<E>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = false;
  using Elem = E;
  template <class F>
  static auto map(F&& f, const syntax::Arg<E>& a) {
    return syntax::mapArg(f, a);
  }
};
template <class E>
  requires Shape<E>::known
struct Shape<syntax::Binder<E>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = false;
  using Elem = E;
  template <class F>
  static auto map(F&& f, const syntax::Binder<E>& b) {
    return syntax::mapBinderType(f, b);
  }
};
template <class E>
  requires Shape<E>::known
struct Shape<syntax::GenericDecl<E>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = true;
  using Elem = E;
  template <class F>
  static auto map(F&& f, const syntax::GenericDecl<E>& d) {
    return syntax::traverseDecl(f, d);
  }
};
template <class E>
  requires Shape<E>::known
struct Shape<syntax::GenericProg<E>> {
  static constexpr bool known = true;
  static constexpr bool closedForm = true;
  using Elem = E;
  template <class F>
  static auto map(F&& f, const syntax::GenericProg<E>& p) {
    using D = decltype(syntax::traverseDecl(f, p.front()));
    std::vector<D> out;
    out.reserve(p.size());
    for (const auto& d : p) out.push_back(syntax::traverseDecl(f, d));
    return out;
  }
};

template <class E>
struct ElemKind {
  static constexpr bool named = std::is_same_v<E, syntax::Expr>;
  static constexpr bool value = false;
};
template <Vocabulary B>
struct ElemKind<Value<B>> {
  static constexpr bool named = false;
  static constexpr bool value = true;
};

[[noreturn]] void noChain(PrintMode mode, const char* kind);

// Named syntax through the stages that follow naming.
template <class N>
Doc finishNamed(PrintMode mode, const N& named) {
  switch (mode) {
    case PrintMode::Verbose:
      return printAs(QuorlanLang::Internal, named);
    case PrintMode::Friendly:
    case PrintMode::FriendlyEmptyCtx:
      return printAs(QuorlanLang::External, clean(named));
    case PrintMode::NamedShortVectors:
      return printAs(QuorlanLang::External, shortenVec(named));
    case PrintMode::Named:
    case PrintMode::External:
      return printAs(QuorlanLang::External, named);
  }
  noChain(mode, "named syntax");
}

// Every expression read back (values) and descoped with the names.
template <class T>
auto nameWith(const T& obj, const NamedBoundCtx& names) {
  using E = typename Shape<T>::Elem;
  if constexpr (ElemKind<E>::named) {
    return obj;
  } else {
    return Shape<T>::map(
        [&](const E& x) {
          if constexpr (ElemKind<E>::value)
            return descopeExpr(quote(noProvenance, boundCtxLv(names), x), names);
          else
            return descopeExpr(x, names);
        },
        obj);
  }
}

template <class T>
auto nameNaively(const T& obj) {
  using E = typename Shape<T>::Elem;
  if constexpr (ElemKind<E>::named) {
    return obj;
  } else {
    return Shape<T>::map(
        [](const E& x) {
          if constexpr (ElemKind<E>::value)
            return descopeValueNaively(x);
          else
            return descopeExprNaively(x);
        },
        obj);
  }
}

}  // namespace print_detail

// An object the printer knows: one of the five shapes over named syntax, a De Bruijn expression of
// a printable vocabulary, or a value.
template <class T>
concept Printable = print_detail::Shape<T>::known;

// ---- Objects with the names of their context ------------------------------------------------------

template <Printable T>
Doc prettyWith(PrintMode mode, const T& obj, const NamedBoundCtx& names) {
  switch (mode) {
    case PrintMode::Verbose:
      return print_detail::finishNamed(mode, print_detail::nameNaively(obj));
    case PrintMode::External:
      if constexpr (print_detail::ElemKind<typename print_detail::Shape<T>::Elem>::named)
        return print_detail::finishNamed(mode, obj);
      else
        print_detail::noChain(mode, "a De Bruijn object");
    case PrintMode::Friendly:
    case PrintMode::FriendlyEmptyCtx:
    case PrintMode::Named:
    case PrintMode::NamedShortVectors:
      return print_detail::finishNamed(mode, print_detail::nameWith(obj, names));
  }
  print_detail::noChain(mode, "an object");
}

template <Printable T>
Doc prettyWith(PrintMode mode, const Contextualised<T, NamedBoundCtx>& x) {
  return prettyWith(mode, x.objectIn, x.contextOf);
}

// A plain list of names (newest first): every variable has its name.
NamedBoundCtx namedBoundCtxFromNames(const std::vector<syntax::Name>& names);

template <Printable T>
Doc prettyWith(PrintMode mode, const Contextualised<T, std::vector<syntax::Name>>& x) {
  return prettyWith(mode, x.objectIn, namedBoundCtxFromNames(x.contextOf));
}

template <Printable T>
Doc prettyWith(PrintMode mode, const std::pair<T, NamedBoundCtx>& x) {
  return prettyWith(mode, x.first, x.second);
}

// ---- Objects alone ----------------------------------------------------------------------------------

// Named syntax under every mode; a De Bruijn object verbosely, or friendly in the empty context;
// a declaration or a program, being closed, also friendly and named in the empty context.
template <Printable T>
Doc prettyWith(PrintMode mode, const T& obj) {
  using S = print_detail::Shape<T>;
  if constexpr (print_detail::ElemKind<typename S::Elem>::named) {
    return print_detail::finishNamed(mode, obj);
  } else {
    bool closedOnly = mode == PrintMode::Friendly || mode == PrintMode::Named || mode == PrintMode::NamedShortVectors;
    if (closedOnly && !S::closedForm) print_detail::noChain(mode, "an object without its context");
    return prettyWith(mode, obj, NamedBoundCtx());
  }
}

// ---- Entry points -----------------------------------------------------------------------------------

// Indices and levels shown as they are; the internal syntax. Never looks at a context.
template <class T>
Doc prettyVerbose(const T& x) {
  return prettyWith(PrintMode::Verbose, x);
}

// What every user-facing text uses: named, cleaned, the external syntax.
template <class T>
Doc prettyFriendly(const T& x) {
  return prettyWith(PrintMode::Friendly, x);
}

// The friendly print of an object closed in the empty context.
template <class T>
Doc prettyFriendlyEmptyCtx(const T& x) {
  return prettyWith(PrintMode::FriendlyEmptyCtx, x);
}

// Named syntax in the external syntax.
template <class T>
  requires print_detail::ElemKind<typename print_detail::Shape<T>::Elem>::named
Doc prettyExternal(const T& x) {
  return prettyWith(PrintMode::External, x);
}

// The friendly print of an object under the names of the bound context `ctx`.
template <class P, Printable T>
Doc prettyFriendlyInCtx(const BoundCtx<P>& ctx, const T& x) {
  return prettyFriendly(WithContext(x, toNamedBoundCtx(ctx)));
}

}  // namespace quorlan
