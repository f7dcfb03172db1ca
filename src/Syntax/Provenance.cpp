#include "Syntax/Provenance.hpp"

#include <mutex>
#include <set>
#include <tuple>

#include "Syntax/Module.hpp"

namespace quorlan::syntax {

namespace {
bool emptyOrigin(const Origin* o) { return !o || (o->modulePath.empty() && o->filePath.empty()); }

// Every origin made: written under the lock when one is made; the origins themselves never
// change, so provenances read them without it. The table lives as long as the process (it is
// never destroyed, so provenances in static objects stay valid to the very end).
struct OriginTable {
  struct Less {
    bool operator()(const Origin& a, const Origin& b) const {
      return std::tie(a.filePath, a.modulePath) < std::tie(b.filePath, b.modulePath);
    }
  };
  std::mutex lock;
  std::set<Origin, Less> origins;  // a set's elements keep their addresses

  static OriginTable& instance() {
    static OriginTable* const table = new OriginTable;
    return *table;
  }
};
}  // namespace

bool Provenance::isEmpty() const { return range == Range{} && emptyOrigin(origin); }

bool operator==(const Provenance& a, const Provenance& b) {
  if (a.range != b.range) return false;
  if (a.origin == b.origin) return true;
  bool ea = emptyOrigin(a.origin), eb = emptyOrigin(b.origin);
  if (ea || eb) return ea && eb;
  return *a.origin == *b.origin;
}

Provenance mkProvenance(Position start, Position end, const Origin* origin) {
  return Provenance{Range{start, end}, emptyOrigin(origin) ? nullptr : origin};
}

const Origin* mkOrigin(ModulePath modulePath, std::string filePath) {
  if (modulePath.empty() && filePath.empty()) return nullptr;
  OriginTable& table = OriginTable::instance();
  const std::lock_guard<std::mutex> held(table.lock);
  return &*table.origins.insert(Origin{std::move(modulePath), std::move(filePath)}).first;
}

const Origin* mkOrigin(const Origin& origin) {
  if (emptyOrigin(&origin)) return nullptr;
  OriginTable& table = OriginTable::instance();
  const std::lock_guard<std::mutex> held(table.lock);
  // Copied only when no equal origin is there yet.
  return &*table.origins.insert(origin).first;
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
