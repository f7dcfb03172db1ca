#include "Platform/Doc.hpp"
#include "Platform/DocUnannotate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

namespace quorlan::platform {

namespace detail {

// A null child pointer stands for the empty document. Only text and annotation nodes hold a payload,
// so they are kinds of their own and every other node (most of a large document) stays small.
struct DocNode {
  enum class Kind : std::uint8_t { Text, HardLine, Cat, Group, FlatAlt, Nest, Align, Fill, Annotate };

  explicit DocNode(Kind k) : kind(k) {}
  DocNode(const DocNode&) = delete;
  DocNode& operator=(const DocNode&) = delete;
  ~DocNode();

  Kind kind;
  int n = 0; // Text: width in columns; Nest: amount; Fill: width
  std::shared_ptr<const DocNode> a; // Cat: left; FlatAlt: broken; every wrapper: the child
  std::shared_ptr<const DocNode> b; // Cat: right; FlatAlt: flat
};

// Created only through `std::make_shared`, whose control block destroys the whole object.
struct TextNode : DocNode {
  TextNode() : DocNode(Kind::Text) {}
  std::string text;
};

struct AnnotateNode : DocNode {
  AnnotateNode() : DocNode(Kind::Annotate) {}
  std::any annotation;
};

const std::string& textOf(const DocNode& node) { return static_cast<const TextNode&>(node).text; }
const std::any& annotationOf(const DocNode& node) { return static_cast<const AnnotateNode&>(node).annotation; }

// Releasing a long chain of nodes recursively would exhaust the stack; the children that only
// this node owns are let go in a loop instead. The nodes waiting for theirs are linked through
// their own `a`, so nothing is allocated: this runs in destructors, also while a failed allocation
// unwinds. Nodes are never created const, only handed out as const, so the sole owner may empty
// one.
DocNode::~DocNode() {
  if (!a && !b) return;
  std::shared_ptr<const DocNode> waiting;
  auto add = [&waiting](std::shared_ptr<const DocNode> n) {
    while (n && n.use_count() == 1) {
      auto& owned = const_cast<DocNode&>(*n);
      if (!owned.a && !owned.b) return;
      std::shared_ptr<const DocNode> child = std::move(owned.a);
      owned.a = std::move(waiting);
      waiting = std::move(n);
      n = std::move(child);
    }
  };
  add(std::move(a));
  add(std::move(b));
  while (waiting) {
    std::shared_ptr<const DocNode> node = std::move(waiting);
    auto& owned = const_cast<DocNode&>(*node);
    waiting = std::move(owned.a);
    add(std::move(owned.b));
  }
}

} // namespace detail

using detail::annotationOf;
using detail::AnnotateNode;
using detail::DocNode;
using detail::TextNode;
using detail::textOf;
using Kind = DocNode::Kind;
using NodePtr = std::shared_ptr<const DocNode>;

namespace {

NodePtr makeNode(Kind kind, NodePtr a = nullptr, NodePtr b = nullptr, int n = 0) {
  auto node = std::make_shared<DocNode>(kind);
  node->a = std::move(a);
  node->b = std::move(b);
  node->n = n;
  return node;
}

const Doc& spaceDoc() {
  static const Doc d = text(" ");
  return d;
}

const Doc& hardlineDoc() {
  static const Doc d(makeNode(Kind::HardLine));
  return d;
}

Doc textWithoutNewlines(std::string_view s) {
  if (s.empty()) return Doc();
  auto node = std::make_shared<TextNode>();
  node->text = std::string(s);
  node->n = static_cast<int>(std::min<std::size_t>(textWidth(s), std::numeric_limits<int>::max()));
  return Doc(std::move(node));
}

} // namespace

// ---- Construction -----------------------------------------------------------------------------

Doc::Doc() = default;

bool Doc::isEmpty() const { return node_ == nullptr; }

Doc operator+(const Doc& a, const Doc& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return Doc(makeNode(Kind::Cat, a.node(), b.node()));
}

Doc operator+(const Doc& a, std::string_view b) { return a + text(b); }
Doc operator+(std::string_view a, const Doc& b) { return text(a) + b; }

Doc& Doc::operator+=(const Doc& b) {
  *this = *this + b;
  return *this;
}

std::size_t textWidth(std::string_view s) {
  std::size_t width = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

Doc text(std::string_view s) {
  std::size_t newline = s.find('\n');
  if (newline == std::string_view::npos) return textWithoutNewlines(s);
  Doc result = textWithoutNewlines(s.substr(0, newline));
  while (newline != std::string_view::npos) {
    s.remove_prefix(newline + 1);
    newline = s.find('\n');
    result = result + hardlineDoc() + textWithoutNewlines(s.substr(0, newline));
  }
  return result;
}

Doc space() { return spaceDoc(); }

Doc spaces(int n) { return n <= 0 ? Doc() : textWithoutNewlines(std::string(static_cast<std::size_t>(n), ' ')); }

Doc line() {
  static const Doc d = flatAlt(hardline(), space());
  return d;
}

Doc softline() {
  static const Doc d = flatAlt(hardline(), Doc());
  return d;
}

Doc hardline() { return hardlineDoc(); }

Doc empty() { return Doc(); }

Doc group(const Doc& d) {
  if (d.isEmpty()) return d;
  return Doc(makeNode(Kind::Group, d.node()));
}

Doc flatAlt(const Doc& broken, const Doc& flat) {
  if (broken.isEmpty() && flat.isEmpty()) return Doc();
  return Doc(makeNode(Kind::FlatAlt, broken.node(), flat.node()));
}

Doc nest(int n, const Doc& d) {
  if (d.isEmpty() || n == 0) return d;
  return Doc(makeNode(Kind::Nest, d.node(), nullptr, n));
}

Doc align(const Doc& d) {
  if (d.isEmpty()) return d;
  return Doc(makeNode(Kind::Align, d.node()));
}

Doc hang(int n, const Doc& d) { return align(nest(n, d)); }

Doc indent(int n, const Doc& d) { return hang(n, spaces(n) + d); }

Doc fill(int width, const Doc& d) { return Doc(makeNode(Kind::Fill, d.node(), nullptr, width)); }

Doc annotate(std::any annotation, const Doc& d) {
  auto node = std::make_shared<AnnotateNode>();
  node->annotation = std::move(annotation);
  node->a = d.node();
  return Doc(std::move(node));
}

const std::any* docAnn(const Doc& d) {
  const DocNode* node = d.node().get();
  if (node == nullptr || node->kind != Kind::Annotate) return nullptr;
  return &annotationOf(*node);
}

namespace {

using SharedRebuilds = std::unordered_map<const DocNode*, NodePtr>;

// The document under `root` rebuilt without annotations, `onAnnotation` (when set) called with the
// value of each annotation node met. Rebuilt bottom-up with an explicit stack, so that deep
// documents do not exhaust the stack; the rebuilt children wait on a stack of results. Only a node
// held by several parents (its use count above one) is remembered in `shared`, so that it is
// rebuilt (and its annotations reported) once; every other node is reached exactly once and needs
// no look-up, which keeps the table small for the usual tree-shaped documents. The walk refers to
// the original pointers in place (never copies them), so the use counts it reads are the
// document's own.
NodePtr rebuildWithoutAnnotations(const NodePtr& root, SharedRebuilds& shared, const AnnotationVisitor& onAnnotation) {
  std::vector<NodePtr> results;
  struct Step {
    const NodePtr* node;
    bool childrenDone;
    bool isShared; // known before the walk holds any copy of the node
  };
  std::vector<Step> work;
  work.push_back({&root, false, false});
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    const NodePtr& node = *step.node;
    if (!step.childrenDone) {
      if (!node) {
        results.emplace_back();
        continue;
      }
      bool isShared = node.use_count() > 1;
      if (isShared) {
        auto found = shared.find(node.get());
        if (found != shared.end()) {
          results.push_back(found->second);
          continue;
        }
      }
      work.push_back({step.node, true, isShared});
      work.push_back({&node->b, false, false});
      work.push_back({&node->a, false, false});
      continue;
    }
    NodePtr b = std::move(results.back());
    results.pop_back();
    NodePtr a = std::move(results.back());
    results.pop_back();
    NodePtr result;
    if (node->kind == Kind::Annotate) {
      if (onAnnotation) onAnnotation(annotationOf(*node));
      result = std::move(a);
    } else if (a == node->a && b == node->b) {
      result = node;
    } else if (node->kind == Kind::Cat && (!a || !b)) {
      // An annotation around the empty document leaves one side empty: keep the other side.
      result = a ? std::move(a) : std::move(b);
    } else {
      // Never a text node: a node without children is always kept as it is.
      auto copy = std::make_shared<DocNode>(node->kind);
      copy->n = node->n;
      copy->a = std::move(a);
      copy->b = std::move(b);
      result = std::move(copy);
    }
    if (step.isShared) shared.emplace(node.get(), result);
    results.push_back(std::move(result));
  }
  return std::move(results.back());
}

} // namespace

Doc unannotate(const Doc& d) {
  SharedRebuilds shared;
  return Doc(rebuildWithoutAnnotations(d.node(), shared, nullptr));
}

Doc unannotate(Doc&& d, const AnnotationVisitor& onAnnotation) {
  // A node whose pointer is the only one left (use count one, reached through nodes that are also
  // held only here) belongs to this document alone and is changed in place: an annotation node is
  // cut out of its parent's link, every other node keeps its place. The walk goes top-down over
  // the links still to visit, so it allocates no node; a node held elsewhere too is rebuilt as
  // `unannotate` would, once however often it is reached. Nodes are never created const, only
  // handed out as const, so the sole owner may change one.
  NodePtr root = d.node();
  d = Doc();
  SharedRebuilds shared;
  std::vector<NodePtr*> work{&root};
  while (!work.empty()) {
    NodePtr& link = *work.back();
    work.pop_back();
    while (link) {
      if (link.use_count() > 1) {
        link = rebuildWithoutAnnotations(link, shared, onAnnotation);
        break;
      }
      auto& node = const_cast<DocNode&>(*link);
      if (node.kind != Kind::Annotate) {
        work.push_back(&node.b);
        work.push_back(&node.a);
        break;
      }
      if (onAnnotation) onAnnotation(annotationOf(node));
      NodePtr child = std::move(node.a);
      link = std::move(child);
    }
  }
  return Doc(std::move(root));
}

std::optional<std::string> plainText(const Doc& d, const AnnotationVisitor& onAnnotation) {
  std::string out;
  std::vector<const DocNode*> work;
  if (d.node()) work.push_back(d.node().get());
  while (!work.empty()) {
    const DocNode& node = *work.back();
    work.pop_back();
    switch (node.kind) {
    case Kind::Text:
      out += textOf(node);
      break;
    case Kind::Annotate:
      if (onAnnotation) onAnnotation(annotationOf(node));
      if (node.a) work.push_back(node.a.get());
      break;
    case Kind::Cat:
      if (node.b) work.push_back(node.b.get());
      if (node.a) work.push_back(node.a.get());
      break;
    default:
      return std::nullopt;
    }
  }
  return out;
}

Doc cat(const std::vector<Doc>& docs) {
  Doc result;
  for (const Doc& d : docs) result += d;
  return result;
}

Doc list(const std::vector<Doc>& items) {
  if (items.empty()) return text("[]");
  static const Doc open = flatAlt(text("[ "), text("["));
  static const Doc close = flatAlt(text(" ]"), text("]"));
  static const Doc separator = softline() + text(", ");
  Doc body = items.front();
  for (std::size_t i = 1; i < items.size(); ++i) body = body + separator + items[i];
  return group(align(open + body + close));
}

// ---- Layout -----------------------------------------------------------------------------------

namespace {

enum class ItemKind : std::uint8_t { Node, PopAnnotation, PadTo };

struct Item {
  const DocNode* node; // ItemKind::Node only; never null
  int indent;
  bool flat;
  ItemKind kind = ItemKind::Node;
  int target = 0; // ItemKind::PadTo: the column to pad to
};

constexpr int unbounded = std::numeric_limits<int>::max();

int saturatingAdd(int a, int b) {
  long long sum = static_cast<long long>(a) + b;
  if (sum > unbounded) return unbounded;
  if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(sum);
}

// Writes either a stream of events or, for `layoutAsText`, the plain text itself: then no event
// is stored, annotations are passed over, and a line's indentation is written only once text
// follows it on that line (the stream gets the same effect from its final pass).
class Layouter {
public:
  explicit Layouter(const LayoutOptions& options, std::string* text = nullptr) : text_(text) {
    if (options.pageWidth > 0) {
      pageWidth_ = options.pageWidth;
      double ribbon = std::clamp(options.ribbon, 0.0, 1.0);
      ribbonWidth_ = static_cast<int>(std::lround(ribbon * options.pageWidth));
    }
  }

  LayoutStream run(const DocNode* root) {
    if (root != nullptr) stack_.push_back({root, 0, false});
    while (!stack_.empty()) {
      Item item = stack_.back();
      stack_.pop_back();
      step(item);
    }
    if (text_ == nullptr) blankLinesWithoutIndentation();
    return std::move(out_);
  }

private:
  void push(const NodePtr& node, int indent, bool flat) {
    if (node) stack_.push_back({node.get(), indent, flat});
  }

  void emitText(const std::string& s, int width) {
    if (text_ != nullptr) {
      text_->append(static_cast<std::size_t>(pendingIndent_), ' ');
      pendingIndent_ = 0;
      text_->append(s);
    } else {
      out_.push_back({LayoutEvent::Kind::Text, s, 0, {}});
    }
    column_ = saturatingAdd(column_, width);
  }

  void emitLine(int indent) {
    int i = std::max(indent, 0);
    if (text_ != nullptr) {
      text_->push_back('\n');
      pendingIndent_ = i;
    } else {
      out_.push_back({LayoutEvent::Kind::Line, {}, i, {}});
    }
    column_ = i;
  }

  void step(const Item& item) {
    switch (item.kind) {
    case ItemKind::PopAnnotation:
      out_.push_back({LayoutEvent::Kind::PopAnnotation, {}, 0, {}});
      return;
    case ItemKind::PadTo:
      if (column_ < item.target) {
        int n = item.target - column_;
        emitText(std::string(static_cast<std::size_t>(n), ' '), n);
      }
      return;
    case ItemKind::Node:
      break;
    }
    const DocNode& node = *item.node;
    switch (node.kind) {
    case Kind::Text:
      emitText(textOf(node), node.n);
      return;
    case Kind::HardLine:
      emitLine(item.indent);
      return;
    case Kind::Cat:
      push(node.b, item.indent, item.flat);
      push(node.a, item.indent, item.flat);
      return;
    case Kind::Group:
      if (item.flat) {
        push(node.a, item.indent, true);
      } else {
        push(node.a, item.indent, fits(node.a.get(), item.indent));
      }
      return;
    case Kind::FlatAlt:
      push(item.flat ? node.b : node.a, item.indent, item.flat);
      return;
    case Kind::Nest:
      push(node.a, saturatingAdd(item.indent, node.n), item.flat);
      return;
    case Kind::Align:
      push(node.a, column_, item.flat);
      return;
    case Kind::Fill:
      stack_.push_back({nullptr, item.indent, item.flat, ItemKind::PadTo, saturatingAdd(column_, node.n)});
      push(node.a, item.indent, item.flat);
      return;
    case Kind::Annotate:
      if (text_ == nullptr) {
        out_.push_back({LayoutEvent::Kind::PushAnnotation, {}, 0, annotationOf(node)});
        stack_.push_back({nullptr, item.indent, item.flat, ItemKind::PopAnnotation});
      }
      push(node.a, item.indent, item.flat);
      return;
    }
  }

  // Whether `group` laid out flat, followed by the rest of the work list up to its next line
  // break, fits the remaining width of the current line.
  bool fits(const DocNode* group, int indent) {
    if (group == nullptr) return true;
    int limit = unbounded;
    if (pageWidth_ > 0) limit = std::min(pageWidth_, saturatingAdd(std::max(indent, 0), ribbonWidth_));
    int column = column_;
    if (column > limit) return false;

    probe_.clear();
    probe_.push_back({group, indent, true});
    std::size_t restIndex = stack_.size(); // the rest of the work list, scanned from its top

    while (true) {
      if (probe_.empty()) {
        if (restIndex == 0) return true;
        probe_.push_back(stack_[--restIndex]);
      }
      Item item = probe_.back();
      probe_.pop_back();
      switch (item.kind) {
      case ItemKind::PopAnnotation:
        continue;
      case ItemKind::PadTo:
        column = std::max(column, item.target);
        if (column > limit) return false;
        continue;
      case ItemKind::Node:
        break;
      }
      const DocNode& node = *item.node;
      switch (node.kind) {
      case Kind::Text:
        column = saturatingAdd(column, node.n);
        if (column > limit) return false;
        break;
      case Kind::HardLine:
        // A hard line cannot be flattened; in broken content it ends the line, and the line fits.
        return !item.flat;
      case Kind::Cat:
        if (node.b) probe_.push_back({node.b.get(), item.indent, item.flat});
        if (node.a) probe_.push_back({node.a.get(), item.indent, item.flat});
        break;
      case Kind::FlatAlt: {
        const NodePtr& chosen = item.flat ? node.b : node.a;
        if (chosen) probe_.push_back({chosen.get(), item.indent, item.flat});
        break;
      }
      case Kind::Group:
      case Kind::Nest:
      case Kind::Align:
      case Kind::Annotate:
        // A group in the rest either goes flat (and then fits on its own account) or breaks at
        // its first line break, so scanning it in the mode around it decides this line exactly.
        if (node.a) probe_.push_back({node.a.get(), item.indent, item.flat});
        break;
      case Kind::Fill:
        probe_.push_back({nullptr, item.indent, item.flat, ItemKind::PadTo, saturatingAdd(column, node.n)});
        if (node.a) probe_.push_back({node.a.get(), item.indent, item.flat});
        break;
      }
    }
  }

  // Indentation is written only before content: a line that stays blank carries no spaces.
  void blankLinesWithoutIndentation() {
    bool followedByText = false;
    for (auto it = out_.rbegin(); it != out_.rend(); ++it) {
      switch (it->kind) {
      case LayoutEvent::Kind::Text:
        followedByText = true;
        break;
      case LayoutEvent::Kind::Line:
        if (!followedByText) it->indent = 0;
        followedByText = false;
        break;
      default:
        break;
      }
    }
  }

  std::string* text_;     // the text being written, or nullptr for a stream of events
  int pendingIndent_ = 0; // text mode: the indentation owed to the line just begun
  int pageWidth_ = 0;
  int ribbonWidth_ = unbounded;
  int column_ = 0;
  std::vector<Item> stack_;
  std::vector<Item> probe_;
  LayoutStream out_;
};

} // namespace

LayoutStream layout(const Doc& d, const LayoutOptions& options) {
  return Layouter(options).run(d.node().get());
}

std::string renderPlain(const LayoutStream& stream) {
  std::string out;
  for (const LayoutEvent& event : stream) {
    switch (event.kind) {
    case LayoutEvent::Kind::Text:
      out += event.text;
      break;
    case LayoutEvent::Kind::Line:
      out += '\n';
      out.append(static_cast<std::size_t>(event.indent), ' ');
      break;
    default:
      break;
    }
  }
  return out;
}

std::string layoutAsText(const Doc& d) {
  std::string text;
  Layouter(LayoutOptions{}, &text).run(d.node().get());
  return text;
}

} // namespace quorlan::platform
