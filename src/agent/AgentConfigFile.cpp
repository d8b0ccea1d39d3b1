/*
 * Parses INI-style agent config text line by line into an AgentConfigReading, collecting every
 * problem with its file and line instead of stopping at the first. parseAgentConfig splits the
 * text at each newline, feeds every piece to a Parser and then calls finish once;
 * readAgentConfigFile loads a whole file and hands it on. The Parser tracks the current section,
 * the keys already seen in it and the [target] being filled, which joins the config only when the
 * next header or finish closes it. [agent] keys go through setAgentValue, so the file and the
 * command line read values the same way.
 */
#include "agent/AgentConfigFile.h"

#include "agent/AgentConfigValues.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace agent {
namespace {

// Only spaces, tabs and carriage returns are trimmed, so a file with CRLF line ends reads the same
// as one with LF.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Lowers ASCII letters only, whatever the locale; used for section names and for comparing hosts
// in finish.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Unknown: a section already reported, whose keys are not reported again.
enum class Section { None, Agent, Target, Unknown };

class Parser {
 public:
  Parser(AgentConfigReading& reading, const std::string& fileName) : reading_(reading), file_(fileName) {}

  // The order of checks matters: blank and comment lines first, then headers, then the key; a key
  // in an already reported section is dropped silently, and a repeated key is reported before its
  // value is looked at.
  void line(std::string_view raw) {
    ++line_;
    const std::string_view text = trimmed(raw);
    // Only a whole line can be a comment: in "label = a # b" the value is "a # b".
    if (text.empty() || text.front() == '#' || text.front() == ';') return;
    if (text.front() == '[') return header(text);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return problem("expected \"key = value\" or a [section]");
    const std::string key(trimmed(text.substr(0, equals)));
    // The value may be empty: "label =" sets an empty label, while "period =" is refused by
    // setAgentValue.
    const std::string_view value = trimmed(text.substr(equals + 1));
    if (key.empty()) return problem("a value without a key");
    if (section_ == Section::None) return problem("\"" + key + "\" before any [agent] or [target] section");
    if (section_ == Section::Unknown) return;
    if (!seenKeys_.insert(key).second) return problem("\"" + key + "\" given twice in this section");
    if (section_ == Section::Agent) return agentKey(key, value);
    targetKey(key, value);
  }

  // Must run once after the last line, both to close the last [target] and because the check below
  // uses the [agent] method as it finally stands. Example: with method = icmp in [agent], "host =
  // gw" and "host = GW" with "method = icmp" both key to ("gw", "icmp"), so the second is reported
  // at its own [target] line.
  void finish() {
    closeTarget();
    // Two sections probing the same host the same way would count every
    // probe twice under one series.
    std::set<std::pair<std::string, std::string>> seen;
    for (const AgentTarget& target : reading_.config.targets) {
      const ping::ProbeChoice method = reading_.config.methodOf(target);
      const std::string how = method.kind == ping::ProbeChoice::Kind::Tcp ? "tcp:" + std::to_string(method.port)
                              : method.kind == ping::ProbeChoice::Kind::Icmp ? "icmp"
                                                                               : "auto";
      if (!seen.insert({lowered(target.host), how}).second)
        reading_.problems.push_back({file_, target.line, "target \"" + target.host + "\" is already probed by " + how});
    }
  }

 private:
  // The target above is closed and the key set reset before the header is checked, so even a
  // malformed header ends the previous target.
  void header(std::string_view text) {
    closeTarget();
    seenKeys_.clear();
    if (text.back() != ']') return problem("a section header ends with ]");
    // substr(1, size - 2) strips both brackets; "[]" gives an empty name, reported as an unknown
    // section.
    const std::string name = lowered(trimmed(text.substr(1, text.size() - 2)));
    if (name == "agent") {
      // A second [agent] is reported but still read, its keys overriding earlier values; keys
      // repeated across the two sections are not reported as given twice.
      if (sawAgent_) problem("[agent] given twice");
      sawAgent_ = true;
      section_ = Section::Agent;
    } else if (name == "target") {
      section_ = Section::Target;
      // The target's line is its header's, used later for "without a host" and duplicate problems.
      target_ = AgentTarget{};
      target_->line = line_;
    } else {
      section_ = Section::Unknown;
      problem("unknown section [" + name + "]; sections are [agent] and [target]");
    }
  }

  void agentKey(const std::string& key, std::string_view value) {
    // Only unknown keys get the section appended; value messages already name the key and value.
    if (const auto refused = setAgentValue(reading_.config, key, value))
      problem(refused->unknownKey ? refused->message + " in [agent]" : refused->message);
  }

  void targetKey(const std::string& key, std::string_view value) {
    if (key == "host") {
      // A host must be one token; marking it refused stops closeTarget from also reporting a
      // missing host.
      if (value.empty() || value.find_first_of(" \t") != std::string_view::npos) {
        bad(key, value, "one name or address");
        hostRefused_ = true;
      } else {
        target_->host = std::string(value);
      }
    } else if (key == "label") {
      target_->label = std::string(value);
    } else if (key == "method") {
      // A refused method leaves the target on the agent's method; the target is still kept if it
      // has a host.
      if (const auto method = ping::parseProbeChoice(std::string(value))) target_->method = *method;
      else bad(key, value, "auto, icmp or tcp:PORT");
    } else {
      problem("unknown key \"" + key + "\" in [target]");
    }
  }

  void closeTarget() {
    if (!target_) return;
    // A host already refused was reported on its own line.
    if (!target_->host.empty()) reading_.config.targets.push_back(*target_);
    else if (!hostRefused_) reading_.problems.push_back({file_, target_->line, "[target] without a host"});
    target_.reset();
    hostRefused_ = false;
  }

  void bad(const std::string& key, std::string_view value, const std::string& expected) {
    problem(badValueMessage(key, value, expected));
  }
  // Uses the current line; closeTarget and finish report at the target's header line instead,
  // since they run later.
  void problem(const std::string& message) { reading_.problems.push_back({file_, line_, message}); }

  AgentConfigReading& reading_;
  std::string file_;
  // Counts every line, blank and comment ones too, starting from 1 since line() increments before
  // use.
  int line_ = 0;
  Section section_ = Section::None;
  bool sawAgent_ = false;
  std::set<std::string> seenKeys_;
  std::optional<AgentTarget> target_;
  bool hostRefused_ = false;
};

}  // namespace

// {"", 0, "m"} gives "command line: m"; {"agent.conf", 12, "m"} gives "agent.conf:12: m".
std::string ConfigProblem::text() const {
  std::string where = file.empty() ? "command line" : file;
  if (line > 0) where += ":" + std::to_string(line);
  return where + ": " + message;
}

AgentConfigReading parseAgentConfig(std::string_view text, const std::string& fileName) {
  AgentConfigReading reading;
  Parser parser(reading, fileName);
  // A last line without a newline is still parsed (find gives npos, the whole rest is taken); a
  // trailing newline adds no empty line, since the text is then empty. "a\nb" and "a\nb\n" both
  // give two lines.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    parser.line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  parser.finish();
  return reading;
}

AgentConfigReading readAgentConfigFile(const std::string& path) {
  // Binary mode keeps any carriage returns for trimmed to drop; errno is read right after the
  // failed open to explain it.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    AgentConfigReading reading;
    reading.problems.push_back({path, 0, std::string("cannot be read: ") + std::strerror(errno)});
    return reading;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parseAgentConfig(text.str(), path);
}

}  // namespace agent
