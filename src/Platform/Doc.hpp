#pragma once
// The document type of the pretty-printer and its layout engine.
//
// A `Doc` is a cheap immutable handle (a shared pointer to a constant node). Documents are
// combined with free functions and `operator+` (concatenation) and laid out by `layout`, which
// produces a flat stream of text, line and annotation events; `renderPlain` turns that stream into
// text and drops the annotations. `layoutAsText` is the usual one-step form: 80 columns, ribbon
// fraction 1.0, no final newline.
//
// Layout follows the Wadler style: a `group` is laid out on one line when the rest of the current
// line (its flattened content followed by whatever comes after it up to the next line break) fits
// the page; otherwise its line breaks are taken. A `line` outside every group always breaks.
// Layout and destruction are iterative, so very long or very deep documents are fine.

#include <any>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform {

namespace detail {
struct DocNode;
}

class Doc {
public:
  // The empty document.
  Doc();

  // Concatenation; the empty document is its unit.
  friend Doc operator+(const Doc& a, const Doc& b);
  friend Doc operator+(const Doc& a, std::string_view b);
  friend Doc operator+(std::string_view a, const Doc& b);
  Doc& operator+=(const Doc& b);

  // True for the empty document itself (not for documents that merely lay out to nothing).
  bool isEmpty() const;

  // Engine internals.
  const std::shared_ptr<const detail::DocNode>& node() const { return node_; }
  explicit Doc(std::shared_ptr<const detail::DocNode> node) : node_(std::move(node)) {}

private:
  std::shared_ptr<const detail::DocNode> node_;
};

// ---- Primitives -------------------------------------------------------------------------------

// Literal text. Every "\n" inside becomes a hard line break that no group flattens.
Doc text(std::string_view s);
// One space that never breaks.
Doc space();
// n spaces that never break (nothing for n <= 0).
Doc spaces(int n);
// A line break; one space when its group is laid out flat.
Doc line();
// A line break; nothing when its group is laid out flat.
Doc softline();
// A line break that is never flattened; a group holding one is always broken.
Doc hardline();
// The empty document.
Doc empty();
// Lays `d` out flat when it fits, otherwise with its breaks.
Doc group(const Doc& d);
// `broken` normally, `flat` when the enclosing group is laid out flat.
Doc flatAlt(const Doc& broken, const Doc& flat);
// Increases the indentation of the lines inside `d` by n (relative to the enclosing indentation).
Doc nest(int n, const Doc& d);
// Lines inside `d` start at the column where `d` starts.
Doc align(const Doc& d);
// align(nest(n, d)): lines after the first start n columns right of where `d` starts.
Doc hang(int n, const Doc& d);
// n spaces, then `d`, every further line of it at the column of its first character.
Doc indent(int n, const Doc& d);
// `d`, then spaces up to at least `width` columns from where `d` started.
Doc fill(int width, const Doc& d);
// `d` carrying an opaque value for the renderer (a colour, a dependency set, ...).
Doc annotate(std::any annotation, const Doc& d);

// The annotation value when `d` is directly an annotation node, else nullptr. The pointer lives as
// long as `d` (or any copy of it).
const std::any* docAnn(const Doc& d);

// The printer's own list layout: `[a, b, c]` when it fits on the line, otherwise one item per line,
// `[ a` / `, b` / `, c ]` with the commas under the bracket; `[]` when empty; a single item too long
// for the line prints as `[ item ]`.
Doc list(const std::vector<Doc>& items);

// Concatenation of all documents in order.
Doc cat(const std::vector<Doc>& docs);

// ---- Layout -----------------------------------------------------------------------------------

struct LayoutOptions {
  int pageWidth = 80;    // <= 0: unbounded (every group that holds no hard line is flat)
  double ribbon = 1.0;   // fraction of the page width that text on one line may take
};

// One event of a laid-out document.
struct LayoutEvent {
  enum class Kind { Text, Line, PushAnnotation, PopAnnotation };
  Kind kind;
  std::string text;    // Text: the text (never empty, never holds a newline)
  int indent = 0;      // Line: spaces to write after the line break (0 when the line stays blank)
  std::any annotation; // PushAnnotation: the value
};

using LayoutStream = std::vector<LayoutEvent>;

// Lays a document out. Never fails.
LayoutStream layout(const Doc& d, const LayoutOptions& options = {});

// The text of a stream: annotations dropped, a line event written as "\n" and its indentation.
std::string renderPlain(const LayoutStream& stream);

// The document laid out at 80 columns with ribbon 1.0, as plain text with no final newline.
std::string layoutAsText(const Doc& d);

// The width of a UTF-8 text in columns: its number of code points (every byte that is not a
// continuation byte counts one).
std::size_t textWidth(std::string_view s);

} // namespace quorlan::platform
