#include "Syntax/Provenance.hpp"

#include "Syntax/Module.hpp"

namespace quorlan::syntax {

namespace {
bool emptyOrigin(const std::shared_ptr<const Origin>& o) {
  return !o || (o->modulePath.empty() && o->filePath.empty());
}
}  // namespace

bool Provenance::isEmpty() const { return range == Range{} && emptyOrigin(origin); }

bool operator==(const Provenance& a, const Provenance& b) {
  if (a.range != b.range) return false;
  if (a.origin == b.origin) return true;
  bool ea = emptyOrigin(a.origin), eb = emptyOrigin(b.origin);
  if (ea || eb) return ea && eb;
  return *a.origin == *b.origin;
}

Provenance mkProvenance(Position start, Position end, std::shared_ptr<const Origin> origin) {
  if (emptyOrigin(origin)) origin = nullptr;
  return Provenance{Range{start, end}, std::move(origin)};
}

std::shared_ptr<const Origin> mkOrigin(ModulePath modulePath, std::string filePath) {
  if (modulePath.empty() && filePath.empty()) return nullptr;
  return std::make_shared<const Origin>(Origin{std::move(modulePath), std::move(filePath)});
}

Provenance mergeProvenance(const Provenance& p, const Provenance& q) {
  if (p.isEmpty()) return q;
  if (q.isEmpty()) return p;
  return Provenance{Range{p.range.start, q.range.end}, p.origin};
}

Provenance listProvenance(const std::vector<Provenance>& ps) {
  // A right fold of mergeProvenance from noProvenance; merging with the empty
  // provenance is the identity, so this spans the first to the last.
  Provenance acc = noProvenance;
  for (auto it = ps.rbegin(); it != ps.rend(); ++it) acc = mergeProvenance(*it, acc);
  return acc;
}

Provenance fillInProvenance(const std::vector<Provenance>& ps) {
  if (ps.size() == 1) return ps.front();
  Provenance acc = noProvenance;
  for (const auto& p : ps) acc = mergeProvenance(acc, p);
  return acc;
}

std::string provenanceText(const Provenance& p) {
  if (p.isEmpty()) return "<no location>";
  std::string out;
  if (p.origin && !p.origin->filePath.empty()) out = p.origin->filePath + ":";
  const Position& s = p.range.start;
  const Position& e = p.range.end;
  out += std::to_string(s.posLine) + ":" + std::to_string(s.posColumn);
  if (e == s) return out;
  if (e.posLine == s.posLine) return out + "-" + std::to_string(e.posColumn);
  return out + "-" + std::to_string(e.posLine) + ":" + std::to_string(e.posColumn);
}

}  // namespace quorlan::syntax
