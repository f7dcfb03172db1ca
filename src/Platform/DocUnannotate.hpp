#pragma once
// Removing the annotations of a document, and reading the text of a one-line document (kept apart
// from Doc.hpp, which nearly every file includes, because only the backends that annotate their
// output need them).

#include <any>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Doc.hpp"

namespace quorlan::platform {

// The same document with every annotation node replaced by its content. Linear in the number of
// nodes; a node shared by several parents is rebuilt once.
Doc unannotate(const Doc& d);

using AnnotationVisitor = std::function<void(const std::any&)>;

// The same, taking the document over: its nodes that no other document holds are reused (an
// annotation is cut out of its parent's link), so no node is copied, and `onAnnotation` (when
// set) is called with every annotation value taken out, in one walk. Every annotation node is
// reported, in both branches of a `flatAlt` (one held by several parents possibly more than once). `d` is
// left empty. A concatenation one side of which was only an annotated empty document keeps that
// side empty (the copying form drops it); both lay out the same.
Doc unannotate(Doc&& d, const AnnotationVisitor& onAnnotation);

// The text of `d` when it is made of text, concatenations and annotations only, so that it lays
// out as its own characters on one line wherever it stands; `onAnnotation` (when set) is called
// with each annotation value on the way, also before a node of another kind ends the walk with
// nothing.
std::optional<std::string> plainText(const Doc& d, const AnnotationVisitor& onAnnotation);

}  // namespace quorlan::platform
