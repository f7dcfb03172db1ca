/*
 * Decides a query exactly by trying the on/off patterns of its ReLUs one after another. Under a
 * fixed pattern the networks are affine in the inputs, so the pattern's conditions and the query's
 * constraints form one system of linear inequalities. Fourier-Motzkin elimination either refutes
 * that system or yields input values. Those are run through the real networks and tested against
 * the constraints before solve returns them. All arithmetic is rational, so strict and non-strict
 * bounds are told apart without tolerances.
 */
#include "Solver.hpp"

#include <set>
#include <string>

#include "Numbers.hpp"

namespace testverifier {

namespace {

// An affine form over the network inputs.
struct Affine {
  // One coefficient per input over all applications, numbered as in Application::firstInput; c is
  // the constant part.
  std::vector<mpq_class> a;
  mpq_class c;

  explicit Affine(std::size_t n = 0) : a(n) {}
  void add(const Affine& other, const mpq_class& factor) {
    // Runs over this form's length, so other must have at least as many coefficients.
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += factor * other.a[i];
    c += factor * other.c;
  }
};

// The form is >= 0, or > 0 when strict.
struct Inequality {
  Affine form;
  bool strict = false;
};

// Open means that a variable is left, so the inequality can be neither dropped nor refuted on its
// own.
enum class Check { True, False, Open };

// Scales the form so that its first non-zero coefficient has magnitude 1 (a positive factor keeps
// the direction), and decides it when no variable is left.
Check normalise(Inequality& q) {
  for (const mpq_class& x : q.form.a) {
    if (x == 0) continue;
    // Dividing by the magnitude, not the signed value, keeps the direction: -2x + 4 >= 0 becomes
    // -x + 2 >= 0.
    mpq_class scale = 1 / abs(x);
    for (mpq_class& y : q.form.a) y *= scale;
    q.form.c *= scale;
    return Check::Open;
  }
  bool holds = q.strict ? q.form.c > 0 : q.form.c >= 0;
  return holds ? Check::True : Check::False;
}

// Identifies a normalised inequality: 2x - 4 >= 0 and x - 2 >= 0 share a key. The strict and
// non-strict versions of one form differ and are both kept.
std::string key(const Inequality& q) {
  std::string k = q.strict ? ">" : ">=";
  for (const mpq_class& x : q.form.a) k += x.get_str() + ",";
  return k + q.form.c.get_str();
}

// Adds the inequality unless it is trivially true or already present; false when it cannot hold.
bool addTo(std::vector<Inequality>& set, std::set<std::string>& seen, Inequality q) {
  switch (normalise(q)) {
    case Check::True: return true;
    case Check::False: return false;
    case Check::Open: break;
  }
  // Dropping repeats matters because elimination pairs up bounds, so each duplicate would multiply
  // in the next step.
  if (seen.insert(key(q)).second) {
    set.push_back(std::move(q));
    if (set.size() > maxConstraints)
      throw ToolError{"more than " + std::to_string(maxConstraints) + " constraints"};
  }
  return true;
}

// Removes variable v: every lower bound is combined with every upper bound.
std::optional<std::vector<Inequality>> eliminate(const std::vector<Inequality>& in, std::size_t v) {
  std::vector<Inequality> out;
  std::set<std::string> seen;
  std::vector<const Inequality*> lower, upper;
  for (const Inequality& q : in) {
    if (q.form.a[v] > 0) lower.push_back(&q);
    else if (q.form.a[v] < 0) upper.push_back(&q);
    else if (!addTo(out, seen, q)) return std::nullopt;
  }
  for (const Inequality* l : lower) {
    for (const Inequality* u : upper) {
      // Both multipliers are positive, so the direction holds, and v cancels. From x - 1 >= 0 and
      // -x + y >= 0 comes y - 1 >= 0. The sum is strict as soon as one part is.
      Inequality combined{Affine(l->form.a.size()), l->strict || u->strict};
      combined.form.add(l->form, -u->form.a[v]);
      combined.form.add(u->form, l->form.a[v]);
      combined.form.a[v] = 0;
      if (!addTo(out, seen, std::move(combined))) return std::nullopt;
    }
  }
  return out;
}

// A point satisfying every inequality over n variables, or nothing.
std::optional<std::vector<mpq_class>> fourierMotzkin(const std::vector<Inequality>& inequalities, std::size_t n) {
  // stages[k] involves only the variables 0 to k - 1. The loop fills them from the last variable
  // down, and by stage 0 each inequality has been decided by addTo.
  std::vector<std::vector<Inequality>> stages(n + 1);
  std::set<std::string> seen;
  for (const Inequality& q : inequalities)
    if (!addTo(stages[n], seen, q)) return std::nullopt;
  for (std::size_t v = n; v-- > 0;) {
    auto next = eliminate(stages[v + 1], v);
    if (!next) return std::nullopt;
    stages[v] = std::move(*next);
  }
  // stages[v + 1] constrains variables 0..v; choose them in that order.
  std::vector<mpq_class> x(n);
  for (std::size_t v = 0; v < n; ++v) {
    // Earlier variables are already fixed and later ones have been eliminated from this stage, so
    // each inequality becomes a plain bound on x[v]. Elimination made sure that the lower bounds
    // fit below the upper ones, so the interval is not empty.
    Bound lower, upper;
    for (const Inequality& q : stages[v + 1]) {
      const mpq_class& a = q.form.a[v];
      if (a == 0) continue;
      mpq_class rest = q.form.c;
      for (std::size_t i = 0; i < v; ++i) rest += q.form.a[i] * x[i];
      // From a * x + rest >= 0, a positive a gives a lower bound and a negative one an upper
      // bound: 2x - 3 >= 0 means x >= 3/2. At equal limits the strict bound wins, being the
      // tighter.
      mpq_class limit = -rest / a;
      if (a > 0) {
        if (!lower.value || limit > *lower.value || (limit == *lower.value && q.strict)) lower = Bound{limit, q.strict};
      } else {
        if (!upper.value || limit < *upper.value || (limit == *upper.value && q.strict)) upper = Bound{limit, q.strict};
      }
    }
    x[v] = simplestValue(lower, upper);
  }
  return x;
}

// The outputs of each application as affine forms of the inputs under the ReLU pattern, with
// the pattern's own conditions added to `conditions`.
std::vector<std::vector<Affine>> symbolicOutputs(const Query& query, unsigned long pattern,
                                                 std::vector<Inequality>& conditions) {
  std::size_t n = query.inputCount;
  // Numbers the ReLUs through all applications, layers and values in turn, so their total must
  // equal the sum of reluCount that solve uses for its number of patterns.
  std::size_t relu = 0;
  std::vector<std::vector<Affine>> outputs;
  for (const Application& app : query.applications) {
    std::vector<Affine> values;
    for (std::size_t i = 0; i < app.network->inputSize(); ++i) {
      Affine x(n);
      x.a[app.firstInput + i] = 1;
      values.push_back(std::move(x));
    }
    for (const Layer& layer : app.network->layers) {
      if (layer.kind == Layer::Kind::Relu) {
        for (Affine& value : values) {
          // Bit i belongs to ReLU i: pattern 2 switches the first one off and the second one on.
          // Both cases include zero, so together the patterns cover the whole input space.
          bool active = (pattern >> relu++) & 1;
          if (active) {
            conditions.push_back(Inequality{value, false});
          } else {
            // The condition must be built from the value before it is replaced by zero.
            Affine negated(n);
            negated.add(value, -1);
            conditions.push_back(Inequality{negated, false});
            value = Affine(n);
          }
        }
        continue;
      }
      std::vector<Affine> next;
      for (const auto& row : layer.rows) {
        Affine sum(n);
        sum.c = row.back();
        for (std::size_t i = 0; i < values.size(); ++i) sum.add(values[i], row[i]);
        next.push_back(std::move(sum));
      }
      values = std::move(next);
    }
    outputs.push_back(std::move(values));
  }
  return outputs;
}

} // namespace

// Evaluates each application on its slice of the inputs, then lists the results in the order of
// query.elements, which is the indexing that satisfies expects.
std::vector<mpq_class> elementValues(const Query& query, const std::vector<mpq_class>& inputs) {
  std::vector<std::vector<mpq_class>> outputs;
  for (const Application& app : query.applications) {
    auto first = inputs.begin() + static_cast<std::ptrdiff_t>(app.firstInput);
    std::vector<mpq_class> in(first, first + static_cast<std::ptrdiff_t>(app.network->inputSize()));
    outputs.push_back(app.network->evaluate(in));
  }
  std::vector<mpq_class> values;
  for (const Element& e : query.elements) {
    const Application& app = query.applications[e.application];
    values.push_back(e.output ? outputs[e.application][e.position] : inputs[app.firstInput + e.position]);
  }
  return values;
}

bool satisfies(const Query& query, const std::vector<mpq_class>& values) {
  for (const Constraint& c : query.constraints) {
    mpq_class lhs = 0;
    for (const auto& [element, coefficient] : c.terms) lhs += coefficient * values[element];
    bool holds = false;
    switch (c.relation) {
      case Relation::Eq: holds = lhs == c.constant; break;
      case Relation::Le: holds = lhs <= c.constant; break;
      case Relation::Lt: holds = lhs < c.constant; break;
      case Relation::Ge: holds = lhs >= c.constant; break;
      case Relation::Gt: holds = lhs > c.constant; break;
    }
    if (!holds) return false;
  }
  return true;
}

std::optional<std::vector<mpq_class>> solve(const Query& query) {
  std::size_t n = query.inputCount;
  if (n > maxInputElements)
    throw ToolError{"more than " + std::to_string(maxInputElements) + " input elements (" + std::to_string(n) + ")"};
  std::size_t relus = 0;
  for (const Application& app : query.applications) relus += app.network->reluCount();
  if (relus > maxRelus) throw ToolError{"more than " + std::to_string(maxRelus) + " ReLUs (" + std::to_string(relus) + ")"};

  // The first pattern with a solution ends the search, and only when all of them are refuted is
  // there no answer. Without ReLUs the loop runs once, with pattern 0.
  for (unsigned long pattern = 0; pattern < (1ul << relus); ++pattern) {
    std::vector<Inequality> inequalities;
    std::vector<std::vector<Affine>> outputs = symbolicOutputs(query, pattern, inequalities);
    // An output element is its affine form under this pattern, an input element a single variable
    // with coefficient 1.
    auto formOf = [&](const Element& e) {
      if (e.output) return outputs[e.application][e.position];
      Affine x(n);
      x.a[query.applications[e.application].firstInput + e.position] = 1;
      return x;
    };
    for (const Constraint& c : query.constraints) {
      Affine lhs(n);
      for (const auto& [element, coefficient] : c.terms) lhs.add(formOf(query.elements[element]), coefficient);
      lhs.c -= c.constant;  // lhs now stands for (sum - constant)
      // Inequality knows only >= and >, so <= and < are stated for the negated form, and an
      // equation becomes both directions.
      Affine flipped(n);
      flipped.add(lhs, -1);
      switch (c.relation) {
        case Relation::Ge: inequalities.push_back({lhs, false}); break;
        case Relation::Gt: inequalities.push_back({lhs, true}); break;
        case Relation::Le: inequalities.push_back({flipped, false}); break;
        case Relation::Lt: inequalities.push_back({flipped, true}); break;
        case Relation::Eq:
          inequalities.push_back({lhs, false});
          inequalities.push_back({flipped, false});
          break;
      }
    }
    if (inequalities.size() > maxConstraints)
      throw ToolError{"more than " + std::to_string(maxConstraints) + " constraints"};
    auto inputs = fourierMotzkin(inequalities, n);
    if (!inputs) continue;
    // Recomputed by Network::evaluate instead of the affine forms, so a mismatch between the two
    // shows up as an error and not as a wrong answer.
    std::vector<mpq_class> values = elementValues(query, *inputs);
    if (!satisfies(query, values)) throw ToolError{"internal error: the solution found does not satisfy the query"};
    return values;
  }
  return std::nullopt;
}

} // namespace testverifier
