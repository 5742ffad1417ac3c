// The command line of velmora-cli: what each argument list means, the usage
// errors, --help and the manual page made from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliApp.h"
#include "cli/CliOptions.h"
#include "engine/ExtInfo.h"
#include "engine/ItemFile.h"
#include "tests/CliSupport.h"
#include "tests/TestSupport.h"
#include "version/MyInfo.h"

namespace {

// The registry's keys joined by commas, but `skip`.
std::string JoinedKeys(const std::string& skip = "") {
  std::string keys;
  for (const CExtInfo& info : Languages()) {
    // Needed for "sql,all": sql is already named there, so "all" must add every key but that one.
    if (DisplayToUtf8(info.m_key) == skip) continue;
    // The comma depends on whether anything was added yet, not on the position, so leaving out the
    // first key gives no leading comma.
    keys += (keys.empty() ? "" : ",") + DisplayToUtf8(info.m_key);
  }
  return keys;
}

// The options as one line, for comparing: only what differs from the defaults.
std::string Summary(const CliOptions& o) {
  // The order of the words is fixed here, so two argument lists that mean the same give the same
  // line whatever order their options came in.
  std::string s;
  if (o.diff) s += "diff old=" + o.oldFolder + " ";
  s += "folder=" + o.folder;
  if (!o.subfolders) s += " subfolders=no";
  // Compared with a fresh CliOptions, so a --lang that names exactly the default list shows
  // nothing.
  if (o.languages != CliOptions().languages) {
    s += " lang=";
    // Narrows each UTF-16 unit to one char, which is right only while the keys are ASCII.
    for (const std::u16string& key : o.languages) s += std::string(key.begin(), key.end()) + ",";
    // Drops the comma after the last key.
    s.pop_back();
  }
  // Only JSON and CSV are named; any other format leaves no word, so these cases can't tell those
  // apart.
  if (o.format == CliOptions::Format::Json) s += " json";
  if (o.format == CliOptions::Format::Csv) s += " csv";
  if (!o.output.empty()) s += " output=" + o.output;
  if (o.quiet) s += " quiet";
  // 0 stands for "not given"; it can't be mistaken for a given value, since --jobs accepts 1 to
  // 1024.
  if (o.jobs != 0) s += " jobs=" + std::to_string(o.jobs);
  if (o.help) s += " help";
  if (o.version) s += " version";
  return s;
}

TEST(CliOptionsTest, ArgumentsAndWhatTheyMean) {
  // The arguments come without the program's name, and `options` is the line Summary must give for
  // them.
  const struct {
    std::vector<std::string> args;
    std::string options;
  } cases[] = {
      {{"src"}, "folder=src"},
      {{"--subfolders", "no", "--lang", "c,h", "--format", "json", "-o", "r.xlsx", "--quiet",
        "--jobs", "4", "src"},
       "folder=src subfolders=no lang=c,h json output=r.xlsx quiet jobs=4"},
      {{"--subfolders=yes", "--lang=sql", "--format=csv", "--output=r.xlsx", "-q", "-j", "1024",
        "src"},
       "folder=src lang=sql csv output=r.xlsx quiet jobs=1024"},
      // A value glued to -o, and values that look like options or lists.
      {{"-or.xlsx", "-j4", "src"}, "folder=src output=r.xlsx jobs=4"},
      {{"-o", "--", "src"}, "folder=src output=--"},
      {{"-o", "-q", "src"}, "folder=src output=-q"},
      {{"-o", "[a].xlsx", "[old]"}, "folder=[old] output=[a].xlsx"},
      {{"a,b"}, "folder=a,b"},
      // Options after the folder; the last of an option given twice counts.
      {{"src", "--format", "json", "--format", "csv", "--lang", "c", "--lang", "vb"},
       "folder=src lang=vb csv"},
      // "all" is every language of the registry, each once.
      {{"--lang", "all", "src"}, "folder=src lang=" + JoinedKeys()},
      {{"--lang", "sql,all", "src"}, "folder=src lang=sql," + JoinedKeys("sql")},
      // Folders named like options.
      {{"./-"}, "folder=./-"},
      {{"--quiet", "--", "--lang"}, "folder=--lang quiet"},
      {{"--", "--"}, "folder=--"},
      {{""}, "folder="},
      // "diff" is the command only as the first argument.
      {{"./diff"}, "folder=./diff"},
      {{"--", "diff"}, "folder=diff"},
      {{"diff", "a", "b"}, "diff old=a folder=b"},
      {{"diff", "--format=json", "a", "--quiet", "-o", "d.xlsx", "b"},
       "diff old=a folder=b json output=d.xlsx quiet"},
      {{"diff", "diff", "++"}, "diff old=diff folder=++"},
      {{"diff", "a", "--", "-b"}, "diff old=a folder=-b"},
      {{"diff", "--", "-a", "-b"}, "diff old=-a folder=-b"},
      // Help and version need no folder.
      {{"--help"}, "folder= help"},
      {{"-h", "a", "b"}, "folder= help"},
      {{"diff", "--help"}, "diff old= folder= help"},
      {{"--version"}, "folder= version"},
  };
  for (const auto& c : cases) {
    // Made anew for each case, so no setting carries over from the one before.
    CliOptions options;
    std::string error;
    EXPECT_TRUE(ParseCliOptions(c.args, options, error)) << c.options << ": " << error;
    EXPECT_EQ(Summary(options), c.options);
  }
}

namespace {

// The registry's keys as the CLI lists them: "c, cpp, h, vb, cs, sql".
std::string RegistryKeys() {
  // Same keys as JoinedKeys but with a space after each comma, as the messages and the help print
  // them; --lang "all" is compared with the form without spaces.
  std::string keys;
  for (const CExtInfo& info : Languages()) {
    keys += (keys.empty() ? "" : ", ") + DisplayToUtf8(info.m_key);
  }
  return keys;
}

}  // namespace

TEST(CliOptionsTest, UsageErrorsSayWhatIsWrong) {
  // Read from the registry rather than typed out, so the expected messages follow when a language
  // is added.
  const std::string languages = RegistryKeys();
  // Each error is the whole message without the program's name. Where a list holds several
  // mistakes, the expected text also fixes which one is reported: "-qx" is read as -q followed by
  // -x, so it names -x.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "no FOLDER given"},
      {{"a", "b"}, "only one FOLDER may be given"},
      {{"a", "--", "b"}, "only one FOLDER may be given"},
      {{"--quiet", "diff", "a", "b"}, "only one FOLDER may be given"},
      {{"diff"}, "diff needs the folders OLD and NEW"},
      {{"diff", "a"}, "diff needs the folders OLD and NEW"},
      {{"diff", "a", "b", "c"}, "diff takes two folders, OLD and NEW"},
      {{"diff", "a", "b", "diff"}, "diff takes two folders, OLD and NEW"},
      // An archive piped in is not read.
      {{"-"}, "\"-\" (standard input) is not read: give the archive or folder by its path"},
      {{"diff", "a", "-"}, "\"-\" (standard input) is not read: give the archive or folder by its path"},
      {{"--lang", "c,pas", "x"}, "--lang: unknown language 'pas' (known: " + languages + ")"},
      {{"--lang", "C", "x"}, "--lang: unknown language 'C' (known: " + languages + ")"},
      {{"--lang", "", "x"}, "--lang needs a comma-separated list of " + languages},
      {{"--lang=c,,h", "x"}, "--lang needs a comma-separated list of " + languages},
      // "--name=" is an empty value; the next argument stays a folder.
      {{"--lang=", "x"}, "--lang needs a comma-separated list of " + languages},
      {{"--output=", "x"}, "-o needs a file name"},
      {{"-o", "reports/", "x"}, "-o needs a file name, not the folder 'reports/'"},
      {{"--format", "xml", "x"}, "--format takes table, summary, markdown, json or csv, not 'xml'"},
      {{"--subfolders", "maybe", "x"}, "--subfolders takes yes or no, not 'maybe'"},
      {{"--jobs", "0", "x"}, "--jobs takes a number of threads from 1 to 1024, not '0'"},
      {{"-j", "1025", "x"}, "--jobs takes a number of threads from 1 to 1024, not '1025'"},
      {{"--jobs=-1", "x"}, "--jobs takes a number of threads from 1 to 1024, not '-1'"},
      {{"--jobs", "2x", "x"}, "--jobs takes a number of threads from 1 to 1024, not '2x'"},
      // Only digits: no space, sign or overflow slips through.
      {{"--jobs", " 4", "x"}, "--jobs takes a number of threads from 1 to 1024, not ' 4'"},
      {{"--jobs", "4 ", "x"}, "--jobs takes a number of threads from 1 to 1024, not '4 '"},
      {{"--jobs=+4", "x"}, "--jobs takes a number of threads from 1 to 1024, not '+4'"},
      {{"-j", "18446744073709551620", "x"},
       "--jobs takes a number of threads from 1 to 1024, not '18446744073709551620'"},
      {{"--lang"}, "--lang needs a value"},
      {{"-o"}, "-o needs a value"},
      {{"x", "--jobs"}, "--jobs needs a value"},
      {{"diff", "a", "b", "--format"}, "--format needs a value"},
      {{"--quiet=yes", "x"}, "--quiet takes no value"},
      {{"--help=x"}, "--help takes no value"},
      {{"--bogus", "x"}, "unknown option --bogus"},
      {{"--bogus=1", "x"}, "unknown option --bogus"},
      {{"-x", "x"}, "unknown option -x"},
      {{"-1", "x"}, "unknown option -1"},
      {{"-!", "x"}, "unknown option -!"},
      {{"---lang", "x"}, "unknown option ---lang"},
      {{"--FORMAT", "json", "x"}, "unknown option --FORMAT"},
      {{"-qx", "x"}, "unknown option -x"},
      // The first of several errors, and errors before the help.
      {{"--format", "xml", "--lang", "pas", "x"}, "--format takes table, summary, markdown, json or csv, not 'xml'"},
      {{"--help", "--bogus"}, "unknown option --bogus"},
      {{"--help", "--lang", "pas"}, "--lang: unknown language 'pas' (known: " + languages + ")"},
  };
  for (const auto& c : cases) {
    CliOptions options;
    std::string error;
    EXPECT_FALSE(ParseCliOptions(c.args, options, error)) << c.error;
    // An exact comparison, so a change of wording in the parser has to be made here too.
    EXPECT_EQ(error, c.error);
  }
}

// Every option, its values and default, the exit statuses and an example,
// in the help of both commands, on lines that fit 80 columns.
TEST(CliHelpTest, HelpOfBothCommandsNamesEveryOption) {
  // The spaces are part of the check. The search puts a line break in front, so each option must
  // open its line at this indent: two columns with a short form, six without. The space at the end
  // keeps a longer name from matching.
  const char* const options[] = {
      "  -h, --help ",      "      --version ",       "      --subfolders yes|no ",
      "      --lang LIST ", "      --format FORMAT ", "  -o, --output FILE ",
      "  -q, --quiet ",     "  -j, --jobs N ",          "      --rev REV ",
  };
  // Phrases, wherever the lines break.
  const char* const phrases[] = {
      "table, an aligned table", "json, one JSON object",
      "csv, RFC 4180 CSV",       "(default: yes)",
      "(default: c,cpp,h,vb,cs,sql)",
      "Default: no workbook",   "1 to 1024",
  };
  // Unlike the phrases, these are looked for in the help as printed, so their line breaks and
  // indentation must match exactly.
  const char* const rows[] = {
      "\nExit status:\n  0    done",   "\n  1    no target file found", "\n  2    usage error",
      "\n  3    the workbook",         "\n  4    standard output",      "\n  130  stopped",
      "\nExamples:\n  $ velmora-cli ",
  };
  // Both commands must name the same options, phrases and exit statuses; only the usage line and
  // the operands differ, and they are checked apart below.
  for (const bool diff : {false, true}) {
    SCOPED_TRACE(diff ? "diff --help" : "--help");
    const CliRun r = RunCliWith(diff ? std::vector<std::string>{"diff", "--help"}
                                     : std::vector<std::string>{"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string& help = r.out;
    // Ties the program's output to CliHelp byte for byte, so the checks below hold for both.
    EXPECT_EQ(help, CliHelp(diff));
    for (const char* option : options)
      EXPECT_NE(help.find(std::string("\n") + option), std::string::npos) << option;
    // The help with every run of spaces and line breaks folded into one space and none at the
    // start: "an aligned\n      table" becomes "an aligned table". A phrase is then found wherever
    // the text was wrapped.
    std::string flat;
    for (char c : help) {
      if (c != ' ' && c != '\n')
        flat += c;
      else if (!flat.empty() && flat.back() != ' ')
        flat += ' ';
    }
    for (const char* phrase : phrases) EXPECT_NE(flat.find(phrase), std::string::npos) << phrase;
    // The help must list the registry's own keys, in its order.
    EXPECT_NE(flat.find("list of " + RegistryKeys() + ", each"), std::string::npos);
    for (const char* row : rows) EXPECT_NE(help.find(row), std::string::npos) << row;
    if (diff) {
      // rfind from position 0 can match only at the very start, so a result of 0 means the help
      // begins with this line.
      EXPECT_EQ(help.rfind("Usage: velmora-cli diff [OPTIONS] OLD NEW\n", 0), 0u) << help;
      EXPECT_NE(help.find("\n  OLD "), std::string::npos);
      EXPECT_NE(help.find("\n  NEW "), std::string::npos);
    } else {
      EXPECT_EQ(
          help.rfind(
              "Usage: velmora-cli [OPTIONS] FOLDER\n  or:  velmora-cli diff [OPTIONS] OLD NEW\n",
              0),
          0u)
          << help;
      EXPECT_NE(help.find("\n  FOLDER "), std::string::npos);
      EXPECT_NE(help.find("\nCommands:\n  diff "), std::string::npos);
    }
    std::istringstream lines(help);
    // getline drops the line break, so exactly 80 still passes. size() counts bytes, which equal
    // columns only for ASCII text.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
}

// Reads bytes unchanged, so that the page can be compared with its unzipped copy. A file that
// can't be opened gives an empty string, which the caller's ASSERT_FALSE stops on.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The manual page the build makes from --help: every option and section,
// the version, valid roff, and its installed gzip copy the same.
TEST(CliManPageTest, ManualPageIsMadeFromTheHelp) {
  const std::string path = VELMORA_CLI_MAN_PAGE;
  const std::string roff = ReadFile(path);
  ASSERT_FALSE(roff.empty()) << path;
  std::string page;  // with roff's escaped hyphens as typed
  for (size_t i = 0; i < roff.size(); ++i) {
    // Skips the backslash of an escaped hyphen, so "\-\-help" becomes "--help". Other escapes such
    // as \fB stay, which is why the strings below still spell them out.
    if (roff.compare(i, 2, "\\-") == 0) ++i;
    page += roff[i];
  }
  EXPECT_NE(page.find("\n.TH VELMORA-CLI \"1\" "), std::string::npos) << page.substr(0, 200);
  // The version comes from CMyInfo, so a page left over from a build with another version fails
  // here.
  EXPECT_NE(page.find("\"velmora-cli " + DisplayToUtf8(CMyInfo().GetProductVersion()) + "\""),
            std::string::npos);
  for (const char* section :
       {".SH NAME\nvelmora-cli - ", ".SH SYNOPSIS\n", ".SH DESCRIPTION\n", ".SH OPTIONS\n",
        ".SH COMMANDS\n", ".SH \"EXIT STATUS\"\n", ".SH \"DIFF COUNTING\"\n", ".SH EXAMPLES\n"}) {
    // A heading of two words is quoted in roff, since .SH would otherwise take it as separate
    // arguments.
    EXPECT_NE(page.find(section), std::string::npos) << section;
  }
  EXPECT_NE(page.find(".B velmora-cli\n\\fBdiff\\fR [\\fI\\,OPTIONS"), std::string::npos);
  // Each option as a tagged paragraph of OPTIONS.
  const std::string options = page.substr(page.find(".SH OPTIONS"));
  for (const char* option :
       {"\\fB-h\\fR, \\fB--help\\fR\n", "\\fB--version\\fR\n", "\\fB--subfolders\\fR yes|no\n",
        "\\fB--lang\\fR LIST\n", "\\fB--format\\fR FORMAT\n", "\\fB-o\\fR, \\fB--output\\fR FILE\n",
        "\\fB-q\\fR, \\fB--quiet\\fR\n", "\\fB-j\\fR, \\fB--jobs\\fR N\n"}) {
    // The .TP in front shows that the option heads an entry of its own and is not merely mentioned
    // in running text.
    EXPECT_NE(options.find(std::string(".TP\n") + option), std::string::npos) << option;
  }
  // Starts at the heading so that a number tagged earlier in the page can't count as an exit
  // status.
  const std::string statuses = page.substr(page.find(".SH \"EXIT STATUS\""));
  for (const char* status : {"0", "1", "2", "3", "4", "130"}) {
    // The line break after the number makes it the whole tag: without it, "1" would also be found
    // in "130".
    EXPECT_NE(statuses.find(std::string(".TP\n") + status + "\n"), std::string::npos) << status;
  }

  // -z formats the page without printing it and -ww turns on all warnings, so with standard error
  // joined in, any text at all means groff complained or could not run.
  EXPECT_EQ(CommandOutput("groff -man -Tutf8 -ww -z '" + path + "' 2>&1"), "");
  // Compared with the raw roff, not with `page`, whose hyphens were changed above.
  EXPECT_EQ(CommandOutput("gzip -dc '" + path + ".gz'"), roff);
}

}  // namespace
