#include "cli/CliOptions.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/ExtInfo.h"
#include "engine/LanguageSelection.h"

namespace {

// --help is laid out for 80 columns, option descriptions from column 28.
constexpr size_t kHelpWidth = 80;
constexpr size_t kDescColumn = 28;

// The registry's keys, as --help and the usage errors list them: "c, cpp, h".
std::string LanguageKeys() {
  std::string keys;
  for (const CExtInfo& info : Languages()) {
    keys += (keys.empty() ? "" : ", ") + std::string(info.m_key.begin(), info.m_key.end());
  }
  return keys;
}

// The registry's languages in words: "C, C++, header and SQL".
std::string LanguageNames() {
  const std::vector<CExtInfo>& languages = Languages();
  std::string names;
  for (size_t i = 0; i < languages.size(); ++i) {
    if (i > 0) names += i + 1 == languages.size() ? " and " : ", ";
    names += languages[i].m_englishName;
  }
  return names;
}

// The --lang default in words: "all six" when every language is ticked at
// start, else the keys of those that are.
std::string DefaultLanguages() {
  static const char* const kNumbers[] = {"zero", "one", "two",   "three",  "four",
                                         "five", "six", "seven", "eight",  "nine",
                                         "ten",  "eleven", "twelve"};
  const std::vector<std::u16string> ticked = CLanguageSelection::AtStart().Keys();
  if (ticked.size() != Languages().size()) {
    std::string keys;
    for (const std::u16string& key : ticked) {
      keys += (keys.empty() ? "" : ",") + std::string(key.begin(), key.end());
    }
    return keys;
  }
  const size_t n = ticked.size();
  return "all " + (n < std::size(kNumbers) ? std::string(kNumbers[n]) : std::to_string(n));
}

// Fills `text` into lines of at most `width` characters, breaking at spaces;
// a '\n' in the text starts a new line.
std::string Wrap(std::string_view text, size_t width) {
  std::string out;
  size_t lineLength = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(" \n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (!word.empty()) {
      if (lineLength > 0 && lineLength + 1 + word.size() > width) {
        out += '\n';
        lineLength = 0;
      } else if (lineLength > 0) {
        out += ' ';
        ++lineLength;
      }
      out += word;
      lineLength += word.size();
    }
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      lineLength = 0;
    }
    start = end + 1;
  }
  return out;
}

// An option's description, wrapped to the room right of the names.
std::string Describe(std::string_view text) { return Wrap(text, kHelpWidth - kDescColumn); }

// Rows of "  TAG  text", each text wrapped and its lines aligned under its
// first, as the exit statuses are listed.
std::string TagRows(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  constexpr size_t kColumn = 7;
  std::string out;
  for (const auto& [tag, text] : rows) {
    std::string row = "  " + std::string(tag);
    row.resize(kColumn, ' ');
    for (char c : Wrap(text, kHelpWidth - kColumn)) {
      row += c;
      if (c == '\n') row.append(kColumn, ' ');
    }
    out += row + '\n';
  }
  return out;
}

std::string ExitStatusSection() {
  return "Exit status:\n" +
         TagRows({
             {"0", "done; files that could not be counted are listed and marked, folders that "
                   "could not be read are reported"},
             {"1", "no target file found, or a folder given is missing or cannot be read; with "
                   "--rev also a folder in no git repository, or a revision that is unknown or "
                   "names no commit"},
             {"2", "usage error"},
             {"3", "the workbook could not be written; an existing workbook is left as it was"},
             {"4", "standard output could not be written (a full disk, a closed pipe)"},
             {"130", "stopped by Ctrl-C, TERM, HUP or QUIT; nothing is written. A stop that "
                     "comes once the workbook has replaced the old one, or once standard output "
                     "has begun, is too late: the output is written whole and the status is the "
                     "run's own"},
         });
}

// The layout of --help: the usage first, then the description, arguments,
// options, commands and the closing sections. Options are named as GNU
// programs name them ("-o, --output FILE", a long-only option in line with
// the other long names), which is also what help2man reads when it makes the
// manual page; each description says its default itself.
class CHelpFormatter : public CLI::Formatter {
 public:
  explicit CHelpFormatter(std::string usage) : m_usage(std::move(usage)) {
    column_width(kDescColumn);
    label("Positionals", "Arguments");
  }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    return m_usage + make_description(app) + make_positionals(app) + make_groups(app, mode) +
           make_subcommands(app, mode) + "\n" + make_footer(app);
  }
  std::string make_usage(const CLI::App*, std::string) const override { return m_usage; }
  std::string make_description(const CLI::App* app) const override {
    return Wrap(app->get_description(), kHelpWidth) + "\n";
  }
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    std::string names;
    for (const std::string& name : opt->get_snames()) names += "-" + name + ", ";
    if (names.empty()) names = "    ";
    for (const std::string& name : opt->get_lnames()) names += "--" + name + ", ";
    return names.substr(0, names.size() - 2);
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_option_text().empty() ? std::string() : " " + opt->get_option_text();
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    std::ostringstream out;
    CLI::detail::format_help(
        out, sub->get_name(),
        Describe(sub->get_description() + " It takes the options above; see velmora-cli " +
                 sub->get_name() + " --help."),
        get_column_width());
    return out.str();
  }

 private:
  std::string m_usage;
};

// The options of one command, kept to read their values after CLI11 has
// split the command line.
struct CCommand {
  CLI::App* app = nullptr;
  CLI::Option* help = nullptr;
  CLI::Option* version = nullptr;
  CLI::Option* subfolders = nullptr;
  CLI::Option* lang = nullptr;
  CLI::Option* format = nullptr;
  CLI::Option* output = nullptr;
  CLI::Option* quiet = nullptr;
  CLI::Option* jobs = nullptr;
  CLI::Option* rev = nullptr;
  CLI::Option* exclude = nullptr;
  CLI::Option* excludeFrom = nullptr;
  CLI::Option* generated = nullptr;
  CLI::Option* moves = nullptr;           // diff only
  CLI::Option* moveSimilarity = nullptr;  // diff only
  CLI::Option* details = nullptr;         // diff only
  CLI::Option* changedOnly = nullptr;     // diff only
  CLI::Option* languages = nullptr;
  CLI::Option* summaryDepth = nullptr;
  CLI::Option* files = nullptr;
  std::vector<CLI::Option*> folders;  // FOLDER, or OLD and NEW
};

// Declares the options that counting and `diff` share; `searched` names the
// folders the command searches, for the descriptions.
void AddOptions(CLI::App& app, CCommand& c, const std::string& searched) {
  c.app = &app;
  // -h and --help are read in order with the other options, so that a usage
  // error anywhere on the line is reported as before, not the help.
  app.set_help_flag();
  // Surplus folders stay with CLI11 and are counted afterwards, to say what
  // is wrong in words of this program.
  app.allow_extras();
  // An option given twice takes its last value, as other tools do.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

  c.help = app.add_flag("-h,--help")->description(Describe("Show this help and exit."));
  c.version = app.add_flag("--version")->description(Describe("Show the version and exit."));
  c.subfolders = app.add_option("--subfolders")
                     ->option_text("yes|no")
                     ->description(Describe("Whether the folders below " + searched +
                                            " are searched too (default: yes)."));
  c.lang = app.add_option("--lang")->option_text("LIST")->description(
      Describe("The languages to count: a comma-separated list of " + LanguageKeys() +
               ", each a language's key (README lists the file extensions each counts, "
               "matched in any letter case), or all for every one (default: " +
               DefaultLanguages() + ")."));
  c.format = app.add_option("--format")
                 ->option_text("FORMAT")
                 ->description(Describe(
                     "What standard output gets: table, an aligned table with totals, then the totals by "
                     "language (default); summary, the totals by language alone; markdown, the summary "
                     "as GitHub-flavoured Markdown tables and a line naming the version and sources "
                     "(with --files, the file rows too); "
                     "json, one JSON object with \"files\", \"skipped_folders\", \"totals\", \"excluded\", "
                     "\"summary\" and the record of the run, \"sources\" and \"run\"; or csv, RFC 4180 CSV, data only: "
                     "the workbook's headings, then one row per file, no totals row."));
  c.summaryDepth = app.add_option("--summary-depth")
                       ->option_text("N")
                       ->description(Describe(
                           "Total a count's files by folder N folders below " + searched +
                           " (0 to 100; default 1) in the summary: the sheet 集計, \"summary\" in the "
                           "JSON and the Markdown."));
  c.files = app.add_flag("--files")->description(
      Describe("With --format markdown, also write the file rows as a Markdown table."));
  c.output = app.add_option("-o,--output")
                 ->option_text("FILE")
                 ->description(Describe(
                     "Also write the workbook to FILE (\".xlsx\" is appended to a name without an "
                     "extension). An existing file is replaced whole; a name ending in \"/\" is "
                     "refused. Default: no workbook."));
  c.quiet = app.add_flag("-q,--quiet")
                ->description(Describe(
                    "Write no progress to standard error. Errors, and the folders that could not "
                    "be read, are still written. Without it, progress is shown while standard "
                    "error is a terminal."));
  c.jobs = app.add_option("-j,--jobs")
               ->option_text("N")
               ->description(Describe(
                   "Count with N threads, 1 to 1024 (default: one per processor online); "
                   "more than the processors online count with one per processor, since "
                   "more threads than can run only slow the count down. The results and "
                   "their order are the same with any number."));
  c.exclude = app.add_option("--exclude")
                  ->option_text("PATTERN")
                  ->description(Describe(
                      "Leave out the files and folders PATTERN matches, a pattern as in a .gitignore "
                      "file, matched against the path relative to " + searched +
                      " (also inside an archive or a revision): * ? [...] **, a trailing / for "
                      "folders only, a leading or inner / to anchor it at " + searched +
                      ", ! to take back in what an earlier pattern left out. May be given many "
                      "times; a later pattern wins. A folder left out is not searched at all. "
                      "Everything left out is listed with the pattern: \"excluded\" in the JSON, "
                      "the sheet 除外ファイル in the workbook, and the numbers after the totals."));
  c.excludeFrom = app.add_option("--exclude-from")
                      ->option_text("FILE")
                      ->description(Describe(
                          "Read --exclude patterns from FILE, one a line; blank lines and lines "
                          "starting with # are skipped."));
  c.generated = app.add_option("--generated")
                    ->option_text("count|exclude")
                    ->description(Describe(
                        "Whether generated code is counted (default) or left out and listed as "
                        "excluded with the marker found: *.Designer.cs, *.Designer.vb, *.g.cs, "
                        "*.g.i.cs; in C# and VB \"<auto-generated\" or a designer's "
                        "\"#region ... generated code\" in the first 20 lines; in any language a "
                        "\"Code generated ... DO NOT EDIT.\" or \"@generated\" line in the first "
                        "20 lines."));
  if (searched != "FOLDER") {
    c.moves = app.add_option("--moves")
                  ->option_text("on|off")
                  ->description(Describe(
                      "Whether a file only in OLD and a file only in NEW of the same language are "
                      "paired as one file moved or renamed (default: on): with the same effective "
                      "lines it is moved (移動, no steps), with at least --move-similarity of them "
                      "in common moved and modified (移動・変更, its steps as for a modified file). "
                      "Off: they are deleted and added."));
    c.moveSimilarity = app.add_option("--move-similarity")
                           ->option_text("N")
                           ->description(Describe(
                               "The least share of effective lines in common, 1 to 100 percent of "
                               "the larger file's, for a moved file that was also changed "
                               "(default: 50)."));
    c.details = app.add_flag("--details")->description(Describe(
        "Also show which lines each modified (変更) or moved and modified (移動・変更) file's "
        "steps were counted on: in the JSON, \"hunks\" on its row (each hunk's OLD and NEW start "
        "line and line count in the files' physical lines, its steps and its lines); with "
        "--format table or markdown, a listing after the file rows, each line marked "
        "\"+ \" added, \"- \" deleted or \"~-\"/\"~+\" changed (OLD's then NEW's text) with its "
        "line numbers; with -o, the sheet 差分明細 (file, OLD line, NEW line, kind, OLD text, "
        "NEW text: one row per step). Comment-only and blank changes are not steps and do not "
        "show."));
    c.changedOnly = app.add_flag("--changed-only")
                        ->description(Describe(
                            "Leave the unchanged files (同一) out of the file rows: the table, CSV, "
                            "Markdown and the JSON's \"files\" do not list them, and the workbook's "
                            "diff sheet hides their rows. Every total and the summary still count them."));
  }
  c.languages = app.add_option("--languages")
                    ->option_text("FILE")
                    ->description(Describe(
                        "Read languages of your own from the TOML file FILE (README: \"Languages of your "
                        "own\"); a language with a built-in key replaces the built-in one. Default: "
                        "$XDG_CONFIG_HOME/velmora/languages.toml (~/.config/velmora/languages.toml) "
                        "when it exists. A file with any fault is refused whole, with its line and "
                        "column, before anything is counted."));
  c.rev = app.add_option("--rev")->option_text("REV")->description(Describe(
      searched == "FOLDER"
          ? "Count FOLDER as it is in revision REV of the git repository that holds it (a tag, "
            "a branch, HEAD~3, a commit id: git's revision syntax), read from the repository "
            "without a checkout. Each file's time is the commit's time."
          : "Compare revisions of the git repository that holds FOLDER, read without a "
            "checkout: A..B compares FOLDER in revision A (OLD) with revision B (NEW); A alone "
            "compares revision A with the files on disk. Each file's time is the commit's "
            "time."));
}

// Both commands: `velmora-cli [OPTIONS] FOLDER` and, as the first argument,
// `diff` with OLD and NEW.
class CCommandLine {
 public:
  CCommandLine()
      : m_app("Count the source lines (\"steps\") of the " + LanguageNames() +
                  " files under FOLDER: for each file its lines, effective lines (lines with "
                  "code), effective characters, comment lines and blank lines, and the totals, "
                  "written to standard output; -o writes the workbook too. A file that could not "
                  "be counted is listed with the reason.",
              "velmora-cli") {
    m_app.formatter(std::make_shared<CHelpFormatter>(
        "Usage: velmora-cli [OPTIONS] FOLDER\n"
        "  or:  velmora-cli diff [OPTIONS] OLD NEW\n"
        "  or:  velmora-cli diff [OPTIONS] --rev A[..B] FOLDER\n"));
    AddOptions(m_app, m_count, "FOLDER");
    m_count.folders = {m_app.add_option("FOLDER")->description(Describe(
        "The folder to search, or a zip, tar (.tar.gz, .tgz, ...) or 7z archive to read as "
        "one (its entries show as ARCHIVE:/FOLDER). Write ./diff to count a folder named diff, "
        "and put -- before a name that starts with \"-\"; \"-\" (standard input) is not read."))};
    m_app.footer(ExitStatusSection() +
                 "\nExamples:\n"
                 "  $ velmora-cli src\n"
                 "  $ velmora-cli --lang c,h --format json src > counts.json\n"
                 "  $ velmora-cli --subfolders no -o report.xlsx src\n"
                 "  $ velmora-cli --rev v1.0 src\n"
                 "  $ velmora-cli diff -o diff.xlsx release-1.0 release-1.1");

    CLI::App* diff = m_app.add_subcommand(
        "diff",
        "Count the steps added, changed and deleted from OLD to NEW, two versions of a tree.");
    diff->group("Commands");
    // "diff" is the command only as the first argument (ParseCliOptions
    // parses it on its own then); anywhere else it is a folder's name.
    diff->disabled();
    diff->formatter(
        std::make_shared<CHelpFormatter>("Usage: velmora-cli diff [OPTIONS] OLD NEW\n"
                                         "  or:  velmora-cli diff [OPTIONS] --rev A[..B] FOLDER\n"));
    AddOptions(*diff, m_compare, "OLD and NEW");
    m_compare.folders = {
        diff->add_option("OLD")->description(Describe("The older folder or archive.")),
        diff->add_option("NEW")->description(
            Describe("The newer folder or archive; its files come first in the output, the files only in "
                     "OLD after them.")),
    };
    diff->footer(
        Wrap("Both folders are searched with the same options and their files paired by their "
             "path relative to each folder (exact bytes: Main.c and main.c are two files). A "
             "file only in NEW is added, only in OLD deleted, in both modified or unchanged. A "
             "file's steps are its effective lines compared by their code, so comments, blank "
             "lines and indentation change no step; in each changed stretch, as many lines as "
             "both sides hold are changed steps and the rest added or deleted steps. A file on "
             "one side only, below a folder the other side could not read, is not compared: it "
             "adds no steps, and its note says which folder. A file only in OLD and one only in "
             "NEW of the same language with the same or enough of the same effective lines are "
             "one file moved (see --moves); its row names OLD's path in the last column. With -o the workbook holds the diff "
             "sheet, then NEW's count sheet. An empty OLD or NEW is a usage error.",
             kHelpWidth) +
        "\n\n" + ExitStatusSection() +
        "\nExamples:\n"
        "  $ velmora-cli diff release-1.0 release-1.1\n"
        "  $ velmora-cli diff --format csv --lang vb,sql old new > diff.csv\n"
        "  $ velmora-cli diff --rev v1.0..v1.1 src");
  }

  CLI::App m_app;
  CCommand m_count;
  CCommand m_compare;
};

// Prepares the arguments for CLI11, which reads some of them otherwise than
// this program always has:
// - an option CLI11 does not know, or would take for a folder ("-1", "-!",
//   "---x"), is refused by the name given;
// - "--name=" gives an empty value, where CLI11 would take the next argument
//   as the value; a flag given a value ("--quiet=x") is refused;
// - "--" ends the options: the arguments after it are returned as `tail`,
//   folders all, and CLI11 does not see them.
bool SplitArguments(const CLI::App& app, const std::vector<std::string>& args, size_t first,
                    std::vector<std::string>& forCli, std::vector<std::string>& tail,
                    std::string& error) {
  bool valueNext = false;
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (valueNext || arg.size() < 2 || arg[0] != '-') {
      forCli.push_back(arg);
      valueNext = false;
      continue;
    }
    if (arg == "--") {
      tail.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return true;
    }
    const bool isLong = arg[1] == '-';
    const size_t eq = isLong ? arg.find('=') : std::string::npos;
    const std::string name = isLong ? arg.substr(0, eq) : arg.substr(0, 2);
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option == nullptr) {
      error = "unknown option " + (isLong ? name : arg);
      return false;
    }
    const bool takesValue = option->get_items_expected_max() != 0;
    if (eq != std::string::npos) {
      if (!takesValue) {
        error = name + " takes no value";
        return false;
      }
      if (eq + 1 == arg.size()) {
        forCli.push_back(name);
        forCli.emplace_back();
        continue;
      }
    } else if (takesValue && arg.size() == name.size()) {
      if (i + 1 == args.size()) {
        error = arg + " needs a value";
        return false;
      }
      valueNext = true;
    }
    forCli.push_back(arg);
  }
  return true;
}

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

// Checks and takes one value of an option.
bool TakeValue(const CCommand& c, const CLI::Option* opt, const std::string& value, CliOptions& o,
               std::string& error) {
  if (opt == c.subfolders) {
    if (value == "yes") o.subfolders = true;
    else if (value == "no") o.subfolders = false;
    else {
      error = "--subfolders takes yes or no, not '" + value + "'";
      return false;
    }
  } else if (opt == c.lang) {
    o.languages.clear();
    for (const std::string& key : SplitCommas(value)) {
      if (key.empty()) {
        error = "--lang needs a comma-separated list of " + LanguageKeys();
        return false;
      }
      if (key == "all") {
        for (const CExtInfo& info : Languages()) {
          if (std::find(o.languages.begin(), o.languages.end(), info.m_key) == o.languages.end()) {
            o.languages.push_back(info.m_key);
          }
        }
        continue;
      }
      if (FindLanguage(std::u16string(key.begin(), key.end())) == nullptr) {
        error = "--lang: unknown language '" + key + "' (known: " + LanguageKeys() + ")";
        return false;
      }
      o.languages.emplace_back(key.begin(), key.end());
    }
  } else if (opt == c.format) {
    if (value == "table") o.format = CliOptions::Format::Table;
    else if (value == "json") o.format = CliOptions::Format::Json;
    else if (value == "csv") o.format = CliOptions::Format::Csv;
    else if (value == "summary") o.format = CliOptions::Format::Summary;
    else if (value == "markdown") o.format = CliOptions::Format::Markdown;
    else {
      error = "--format takes table, summary, markdown, json or csv, not '" + value + "'";
      return false;
    }
  } else if (opt == c.summaryDepth) {
    const bool digits =
        !value.empty() && value.size() <= 3 && std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const unsigned long n = digits ? std::stoul(value) : 0;
    if (!digits || n > 100) {
      error = "--summary-depth takes a number of folders from 0 to 100, not '" + value + "'";
      return false;
    }
    o.summaryDepth = static_cast<unsigned>(n);
  } else if (opt == c.output) {
    if (value.empty() || value.back() == '/') {
      error = "-o needs a file name" + (value.empty() ? "" : ", not the folder '" + value + "'");
      return false;
    }
    o.output = value;
  } else if (opt == c.jobs) {
    // Digits only: strtoul alone would also take leading spaces and a sign.
    const bool digits =
        !value.empty() && std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    unsigned long n = 0;
    for (size_t i = 0; digits && i < value.size() && n <= 1024; ++i) n = n * 10 + static_cast<unsigned long>(value[i] - '0');
    if (!digits || n < 1 || n > 1024) {
      error = "--jobs takes a number of threads from 1 to 1024, not '" + value + "'";
      return false;
    }
    o.jobs = static_cast<unsigned>(n);
  } else if (opt == c.exclude || opt == c.excludeFrom) {
    if (value.empty()) {
      error = std::string(opt == c.exclude ? "--exclude needs a pattern" : "--exclude-from needs a file");
      return false;
    }
    o.excludes.push_back({opt == c.excludeFrom, value});
  } else if (opt == c.languages) {
    // Read before the command line is: see LanguagesFileArgument.
    if (value.empty()) {
      error = "--languages needs a file";
      return false;
    }
  } else if (opt == c.generated) {
    if (value == "count") o.excludeGenerated = false;
    else if (value == "exclude") o.excludeGenerated = true;
    else {
      error = "--generated takes count or exclude, not '" + value + "'";
      return false;
    }
  } else if (opt != nullptr && opt == c.moves) {
    if (value == "on") o.moves = true;
    else if (value == "off") o.moves = false;
    else {
      error = "--moves takes on or off, not '" + value + "'";
      return false;
    }
  } else if (opt != nullptr && opt == c.moveSimilarity) {
    const bool digits = !value.empty() && value.size() <= 3 &&
                        std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    const unsigned n = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (!digits || n < 1 || n > 100) {
      error = "--move-similarity takes a percentage from 1 to 100, not '" + value + "'";
      return false;
    }
    o.moveSimilarity = n;
  } else if (opt == c.rev) {
    if (value.empty()) {
      error = "--rev needs a revision";
      return false;
    }
    o.revision = value;
  }
  return true;
}

// Takes the one FOLDER that goes with --rev and, in a comparison, splits
// "A..B" into its revisions; an empty side of ".." is HEAD, as in git.
bool TakeRevisionFolder(const std::vector<std::string>& positional, CliOptions& o, std::string& error) {
  if (positional.size() != 1) {
    error = positional.empty() ? "--rev needs the FOLDER whose tree is counted"
                               : "--rev takes one FOLDER";
    return false;
  }
  if (positional[0].empty()) {
    error = "FOLDER is empty";
    return false;
  }
  o.folder = positional[0];
  if (!o.diff) return true;
  o.oldFolder = o.folder;
  const size_t dots = o.revision.find("..");
  if (dots == std::string::npos) {
    o.oldRevision = o.revision;
    return true;
  }
  if (o.revision.compare(dots, 3, "...") == 0) {
    error = "--rev takes A..B or A, not '" + o.revision + "'";
    return false;
  }
  o.oldRevision = dots == 0 ? "HEAD" : o.revision.substr(0, dots);
  o.newRevision = dots + 2 == o.revision.size() ? "HEAD" : o.revision.substr(dots + 2);
  return true;
}

// A folder or archive is read by name: "-" (an archive piped in) is not
// read from standard input, which a second pass over an entry cannot go back
// over.
bool RefuseStandardInput(const std::vector<std::string>& positional, std::string& error) {
  for (const std::string& p : positional) {
    if (p == "-") {
      error = "\"-\" (standard input) is not read: give the archive or folder by its path";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
  CCommandLine line;
  o.diff = !args.empty() && args[0] == "diff";
  const CCommand& c = o.diff ? line.m_compare : line.m_count;
  std::vector<std::string> forCli, tail;
  if (!SplitArguments(*c.app, args, o.diff ? 1 : 0, forCli, tail, error)) return false;
  std::reverse(forCli.begin(), forCli.end());  // CLI11 takes the arguments from the back
  try {
    c.app->parse(forCli);
  } catch (const CLI::ParseError& e) {
    error = e.what();
    std::replace(error.begin(), error.end(), '\n', ' ');
    return false;
  }

  // The values in the order given, so the first bad one is the one reported;
  // an option given twice keeps its last value.
  std::map<const CLI::Option*, size_t> taken;
  for (const CLI::Option* opt : c.app->parse_order()) {
    const size_t k = taken[opt]++;
    if (opt->get_positional() || opt->get_items_expected_max() == 0) continue;
    if (!TakeValue(c, opt, opt->results().at(k), o, error)) return false;
  }
  o.help = c.help->count() > 0;
  o.version = c.version->count() > 0;
  o.quiet = c.quiet->count() > 0;
  o.files = c.files->count() > 0;
  o.details = c.details != nullptr && c.details->count() > 0;
  o.changedOnly = c.changedOnly != nullptr && c.changedOnly->count() > 0;

  // The folders in the order given: those CLI11 placed, then the surplus it
  // left over, then those after "--". Anything else left over is an option
  // from a group of short flags ("-qx").
  std::vector<std::string> positional;
  for (const CLI::Option* folder : c.folders) {
    positional.insert(positional.end(), folder->results().begin(), folder->results().end());
  }
  for (const std::string& extra : c.app->remaining()) {
    if (extra.size() > 1 && extra[0] == '-') {
      error = "unknown option " + extra;
      return false;
    }
    positional.push_back(extra);
  }
  positional.insert(positional.end(), tail.begin(), tail.end());

  if (o.help || o.version) return true;
  if (!o.revision.empty()) return TakeRevisionFolder(positional, o, error);
  if (o.diff) {
    if (positional.size() != 2) {
      error = positional.size() < 2 ? "diff needs the folders OLD and NEW"
                                    : "diff takes two folders, OLD and NEW";
      return false;
    }
    // An empty folder (an unset variable) would compare against nothing.
    if (positional[0].empty() || positional[1].empty()) {
      error = std::string(positional[0].empty() ? "OLD" : "NEW") + " is empty: diff needs two folders";
      return false;
    }
    if (!RefuseStandardInput(positional, error)) return false;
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
  if (!RefuseStandardInput(positional, error)) return false;
  o.folder = positional[0];
  return true;
}

std::string CliHelp(bool diff) {
  CCommandLine line;
  return diff ? line.m_compare.app->help() : line.m_app.help();
}
