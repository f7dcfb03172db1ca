#pragma once
// How the check and list modes show the type of a declaration: its builtins converted to the
// standard vocabulary, descoped with no bound names, cleaned for display and printed in the
// external syntax.

#include <string>

#include "Compile/Descope.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// A closed type over the standard vocabulary laid out at 80 columns; its line breaks are kept.
std::string externalTypeText(const Expr<Builtin>& type);

template <DescopableBuiltin B>
std::string externalTypeText(const Expr<B>& type) {
    return externalTypeText(toStandardBuiltins(type));
}

// One line per declaration marked as a property, in program order: its name, " : " and its type.
// The lines are joined by line breaks; a program without properties gives the empty document.
template <DescopableBuiltin B>
platform::Doc propertyTypesDoc(const syntax::GenericProg<Expr<B>>& program) {
    platform::Doc doc;
    bool first = true;
    for (const auto& decl : program) {
        if (!syntax::isProperty(decl)) continue;
        if (!first) doc += platform::hardline();
        first = false;
        doc += platform::text(syntax::nameOf(decl) + " : " + externalTypeText(syntax::declType(decl)));
    }
    return doc;
}

// The property lines of a re-checked program, written directly on the process's standard output
// with one line end; a program without properties gives one empty line.
template <DescopableBuiltin B>
void printPropertyTypes(const syntax::GenericProg<Expr<B>>& program) {
    programOutput(propertyTypesDoc(program));
}

}  // namespace quorlan
