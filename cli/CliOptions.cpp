#include "cli/CliOptions.h"

#include <cerrno>
#include <cstdlib>
#include <set>

const char* const kCliUsage =
    "usage: velmora-cli [--subfolders yes|no] [--lang c,cpp,h,vb,cs,sql] [--format table|json|csv]\n"
    "                   [-o REPORT.xlsx] [--quiet] [--jobs N] FOLDER\n"
    "       velmora-cli diff [the same options] OLD NEW\n";

namespace {

// Splits "a,b,c" at commas; empty pieces are kept so they can be refused.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = s.find(',', start);
    parts.push_back(s.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  size_t first = 0;
  if (!args.empty() && args[0] == "diff") {
    o.diff = true;
    first = 1;
  }
  for (size_t i = first; i < args.size(); ++i) {
    std::string arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      const size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg.resize(eq);
        hasValue = true;
      }
    } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == 'o') {
      value = arg.substr(2);
      arg = "-o";
      hasValue = true;
    }
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      value = args[++i];
      return true;
    };
    auto noValue = [&]() -> bool {
      if (!hasValue) return true;
      error = arg + " takes no value";
      return false;
    };

    if (arg == "--help" || arg == "-h") {
      if (!noValue()) return false;
      o.help = true;
    } else if (arg == "--version") {
      if (!noValue()) return false;
      o.version = true;
    } else if (arg == "--quiet" || arg == "-q") {
      if (!noValue()) return false;
      o.quiet = true;
    } else if (arg == "--subfolders") {
      if (!takeValue()) return false;
      if (value == "yes") o.subfolders = true;
      else if (value == "no") o.subfolders = false;
      else {
        error = "--subfolders takes yes or no, not '" + value + "'";
        return false;
      }
    } else if (arg == "--lang") {
      if (!takeValue()) return false;
      static const std::set<std::string> kKeys = {"c", "cpp", "h", "vb", "cs", "sql"};
      o.languages.clear();
      for (const std::string& key : SplitCommas(value)) {
        if (key.empty()) {
          error = "--lang needs a comma-separated list of c, cpp, h, vb, cs, sql";
          return false;
        }
        if (!kKeys.contains(key)) {
          error = "--lang: unknown language '" + key + "' (known: c, cpp, h, vb, cs, sql)";
          return false;
        }
        o.languages.emplace_back(key.begin(), key.end());
      }
    } else if (arg == "--jobs" || arg == "-j") {
      if (!takeValue()) return false;
      char* end = nullptr;
      errno = 0;
      const unsigned long n = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || errno != 0 || n < 1 || n > 1024) {
        error = arg + " takes a number of threads from 1 to 1024, not '" + value + "'";
        return false;
      }
      o.jobs = static_cast<unsigned>(n);
    } else if (arg == "--format") {
      if (!takeValue()) return false;
      if (value == "table") o.format = CliOptions::Format::Table;
      else if (value == "json") o.format = CliOptions::Format::Json;
      else if (value == "csv") o.format = CliOptions::Format::Csv;
      else {
        error = "--format takes table, json or csv, not '" + value + "'";
        return false;
      }
    } else if (arg == "-o" || arg == "--output") {
      if (!takeValue()) return false;
      if (value.empty() || value.back() == '/') {
        error = arg + " needs a file name" + (value.empty() ? "" : ", not the folder '" + value + "'");
        return false;
      }
      o.output = value;
    } else {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (o.help || o.version) return true;
  if (o.diff) {
    if (positional.size() != 2) {
      error = positional.size() < 2 ? "diff needs the folders OLD and NEW"
                                    : "diff takes two folders, OLD and NEW";
      return false;
    }
    o.oldFolder = positional[0];
    o.folder = positional[1];
    return true;
  }
  if (positional.empty()) {
    error = "no FOLDER given";
    return false;
  }
  if (positional.size() > 1) {
    error = "only one FOLDER may be given";
    return false;
  }
  o.folder = positional[0];
  return true;
}
