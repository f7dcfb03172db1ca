// testVerifier NETWORK QUERY [OPTION...]: a small exact verifier for tiny networks that can also be
// scripted to misbehave. See README.md.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Network.hpp"
#include "Numbers.hpp"
#include "Query.hpp"
#include "Solver.hpp"

namespace testverifier {
namespace {

// Answers a query about a small network on standard output, either by solving it exactly or as its
// options dictate. run reads options from the command line, then from the script lines that name
// the query file, into one Options object, writes the log and prints the text that answer builds.
// Canned answers need neither the network nor the query; the others read both and go through
// satAnswer when there are values to print. Problems found on the way are thrown, and main turns
// them into a message and exit status 2.
struct Assignment {
  std::string name;       // blanks removed
  std::string valueText;  // as given
};

struct Options {
  // Set by the program's name or by --marabou; no option clears it again.
  bool marabou = false;
  std::optional<std::string> answer;
  // Takes effect just with a forced sat answer, where it is given to each element.
  std::string value = "0";
  std::optional<std::string> raw;
  std::vector<std::string> omit;
  std::vector<Assignment> set;
  std::vector<Assignment> extra;
  std::optional<std::string> stderrFile;
  std::optional<int> exitStatus;
  std::optional<int> signal;
  std::optional<std::string> script;
  std::optional<std::string> log;
};

// The range is checked on the exact number before the conversion to int, so a huge value is
// refused instead of overflowing. One half has the denominator 2 and is refused too.
int smallInteger(const std::string& option, const std::string& text, int low, int high) {
  auto n = parseNumber(text);
  if (!n || n->get_den() != 1 || *n < low || *n > high)
    throw ToolError{option + " expects an integer from " + std::to_string(low) + " to " + std::to_string(high)};
  return static_cast<int>(n->get_num().get_si());
}

Assignment assignment(const std::string& option, const std::string& text) {
  // Splits at the first equals sign, so a later one stays in the value. "x [0]=3" gives the name
  // "x[0]", which matches the blank-free keys in satAnswer.
  std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw ToolError{option + " expects NAME=VALUE"};
  return Assignment{removeBlanks(text.substr(0, eq)), text.substr(eq + 1)};
}

// Called twice on the same object when there is a script: a later single value replaces the
// earlier one, while --omit, --set and --extra add to their lists.
void parseOptions(const std::vector<std::string>& words, Options& o, bool fromScript) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--marabou") {
      o.marabou = true;
      continue;
    }
    if (i + 1 >= words.size()) throw ToolError{"unknown option or missing value: '" + w + "'"};
    // The next word is taken as the value even if it looks like an option.
    const std::string& v = words[++i];
    if (w == "--answer") {
      if (v != "sat" && v != "unsat" && v != "timeout" && v != "empty")
        throw ToolError{"--answer expects sat, unsat, timeout or empty"};
      o.answer = v;
    } else if (w == "--value") {
      o.value = v;
    } else if (w == "--raw") {
      o.raw = v;
    } else if (w == "--omit") {
      o.omit.push_back(removeBlanks(v));
    } else if (w == "--set") {
      o.set.push_back(assignment(w, v));
    } else if (w == "--extra") {
      o.extra.push_back(assignment(w, v));
    } else if (w == "--stderr") {
      o.stderrFile = v;
    } else if (w == "--exit") {
      o.exitStatus = smallInteger(w, v, 0, 255);
    } else if (w == "--signal") {
      o.signal = smallInteger(w, v, 1, 64);
    } else if (w == "--script" && !fromScript) {
      o.script = v;
    } else if (w == "--log" && !fromScript) {
      o.log = v;
    } else {
      throw ToolError{"unknown option '" + w + "'"};
    }
  }
}

std::string readWhole(const std::string& path, const char* what) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ToolError{std::string("cannot read the ") + what + " '" + path + "'"};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string baseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The options of every script line whose first word is the query file's name, in file order.
std::vector<std::string> scriptOptions(const std::string& script, const std::string& queryPath) {
  std::istringstream lines(readWhole(script, "script"));
  std::string line;
  std::vector<std::string> out;
  std::string query = baseName(queryPath);
  while (std::getline(lines, line)) {
    // Drops a comment from the # on; without one, find gives npos and substr keeps the whole line.
    // Words are split at white space, so a scripted value cannot contain any.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string first, w;
    if (!(words >> first) || first != query) continue;
    while (words >> w) out.push_back(w);
  }
  return out;
}

std::string decimalOf(const std::string& name, const mpq_class& value) {
  auto text = exactDecimal(value);
  // One third, for example, cannot be written out exactly, so it is an error rather than a rounded
  // answer.
  if (!text) throw ToolError{"the value " + value.get_str() + " of '" + name + "' has no finite decimal form"};
  return *text;
}

std::string decimalOf(const std::string& name, const std::string& valueText) {
  auto value = parseNumber(valueText);
  if (!value) throw ToolError{"bad value '" + valueText + "' for '" + name + "'"};
  return decimalOf(name, *value);
}

// The answer lines of a satisfiable query: the elements' values with the scripted changes.
std::string satAnswer(const Options& o, const Query& query, const std::vector<mpq_class>& values) {
  auto line = [](const std::string& name, const std::string& value) { return name + " = " + value + "\n"; };
  std::string out = "sat\n";
  if (o.marabou) out += "Input assignment:\n";
  bool outputsStarted = false;
  for (std::size_t i = 0; i < query.elements.size(); ++i) {
    const Element& e = query.elements[i];
    // Comes before the check for omitted names, so the heading appears even when the first output
    // element is left out.
    if (o.marabou && e.output && !outputsStarted) {
      out += "Output:\n";
      outputsStarted = true;
    }
    std::string key = removeBlanks(e.name);
    bool omitted = false;
    for (const std::string& name : o.omit) omitted = omitted || name == key;
    if (omitted) continue;
    std::optional<std::string> forced;
    // No break, so the last --set for a name wins, which lets a script override the command line.
    for (const Assignment& a : o.set)
      if (a.name == key) forced = a.valueText;
    out += line(e.name, forced ? decimalOf(e.name, *forced) : decimalOf(e.name, values[i]));
  }
  // Without output elements the heading is still printed, before the extra lines.
  if (o.marabou && !outputsStarted) out += "Output:\n";
  for (const Assignment& a : o.extra) out += line(a.name, decimalOf(a.name, a.valueText));
  return out;
}

// The order sets the priority: --raw beats --answer, and an unset answer equals none of the words,
// so it falls through to the solver.
std::string answer(const Options& o, const std::string& networkPath, const std::string& queryPath) {
  if (o.raw) return readWhole(*o.raw, "raw answer file");
  if (o.answer == "empty") return "";
  if (o.answer == "unsat") return "unsat\n";
  if (o.answer == "timeout") return o.marabou ? "Timeout\n" : "timeout\n";

  std::vector<Network> networks = readNetworkFile(networkPath);
  Query query = o.marabou ? readMarabouQuery(queryPath, networks) : readVNNLibQuery(queryPath, networks);
  if (o.answer == "sat") {
    auto value = parseNumber(o.value);
    if (!value) throw ToolError{"bad value '" + o.value + "' for --value"};
    // The query is read even though nothing is solved, because the answer has to list its element
    // names. Inputs and outputs alike get the one value.
    return satAnswer(o, query, std::vector<mpq_class>(query.elements.size(), *value));
  }
  auto values = solve(query);
  return values ? satAnswer(o, query, *values) : "unsat\n";
}

// The length is passed on, so zero bytes in a raw file are written too. The flush matters because
// a signal or _exit ends the process without emptying the stream's buffer.
void writeAll(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) throw ToolError{"usage: testVerifier NETWORK QUERY [OPTION...]"};
  Options o;
  // A copy or link called Marabou thus takes on that form without an option.
  o.marabou = baseName(argv[0]) == "Marabou";
  parseOptions(std::vector<std::string>(args.begin() + 2, args.end()), o, false);
  if (o.script) parseOptions(scriptOptions(*o.script, args[1]), o, true);

  // Logged before answering, so a call whose answer fails still leaves its line. Appending keeps
  // the lines of earlier calls.
  if (o.log) {
    std::ofstream log(*o.log, std::ios::app);
    std::string joined;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i > 0) joined += ' ';
      joined += args[i];
    }
    log << joined << "\n";
    if (!log) throw ToolError{"cannot write the log '" + *o.log + "'"};
  }
  if (o.stderrFile) writeAll(stderr, readWhole(*o.stderrFile, "standard error file"));
  writeAll(stdout, answer(o, args[0], args[1]));
  // Takes priority over --exit, after the answer is out. The default action is restored so that
  // the signal can end the process; if that action does not, the process leaves with 128 plus the
  // number, such as 145 for 17.
  if (o.signal) {
    ::signal(*o.signal, SIG_DFL);
    ::raise(*o.signal);
    ::_exit(128 + *o.signal);
  }
  return o.exitStatus.value_or(0);
}

} // namespace
} // namespace testverifier

int main(int argc, char** argv) {
  try {
    return testverifier::run(argc, argv);
  } catch (const testverifier::ToolError& e) {
    std::fprintf(stderr, "testVerifier: %s\n", e.message.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "testVerifier: %s\n", e.what());
  }
  return 2;
}
