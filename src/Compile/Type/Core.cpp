#include "Compile/Type/Core.hpp"

#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::typecheck {

platform::Doc pretty(const MetaSet& s) { return quorlan::prettyList(s.toList()); }

platform::Doc prettyList(const std::vector<MetaSet>& sets) {
  std::vector<platform::Doc> docs;
  docs.reserve(sets.size());
  for (const auto& s : sets) docs.push_back(pretty(s));
  return platform::list(docs);
}

std::string showMetaSet(const MetaSet& s, int prec) {
  std::string out = "MetaSet (fromList [";
  bool first = true;
  s.forEach([&](MetaID m) {
    if (!first) out += ',';
    first = false;
    out += std::to_string(m.id);
  });
  out += "])";
  return show_detail::paren(prec, std::move(out));
}

platform::Doc pretty(ConstraintID id) {
  std::string out = "#";
  out += std::to_string(id.unConstraintID);
  return platform::text(out);
}

platform::Doc pretty(const BlockingStatus& status) {
  if (!status.metas) return platform::empty();
  std::vector<platform::Doc> docs;
  status.metas->forEach([&](MetaID m) { docs.push_back(quorlan::pretty(m)); });
  return prettyFlatList(docs);
}

platform::Doc prettyRestrictedDecl(const RestrictedDecl& d) {
  if (std::holds_alternative<RestrictedProperty>(d)) return platform::text("@property");
  if (std::holds_alternative<RestrictedNetwork>(d)) return syntax::prettyDefAbstractSort(syntax::NetworkDef{});
  if (std::holds_alternative<RestrictedDataset>(d)) return syntax::prettyDefAbstractSort(syntax::DatasetDef{});
  // Every parameter sort prints alike.
  return syntax::prettyDefAbstractSort(syntax::ParameterDef{syntax::ParameterSort::NonInferable});
}

std::string show(ConstraintID id, int prec) {
  std::string out = "ConstraintID {unConstraintID = ";
  out += std::to_string(id.unConstraintID);
  out += '}';
  return show_detail::paren(prec, std::move(out));
}

std::string show(const BlockingStatus& status, int prec) {
  std::string out = "BlockingStatus ";
  if (status.metas) {
    out += "(Just ";
    out += showMetaSet(*status.metas, 11);
    out += ')';
  } else {
    out += "Nothing";
  }
  return show_detail::paren(prec, std::move(out));
}

}  // namespace quorlan::typecheck
