/*
 * Turns the arguments into Options, or raises UsageError at the first thing wrong. One table says
 * how each option takes its value and which field it sets; Reader walks the arguments once,
 * resolves each name or prefix through Lookup and applies the table's entry. A single value is
 * checked during that walk, options against one another only after it, so their order on the
 * command line does not matter to those checks. --help, --version and --undo leave before the
 * combination checks.
 */
#include "cli/options/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>

#include "engine/forms/notice_years.h"
#include "engine/run/replace_batch.h"
#include "engine/sys/scan_dir.h"
#include "engine/text/show_bytes.h"
#include "engine/text/utf8.h"

namespace quillane {
namespace {

constexpr char kProgram[] = "quillane-batch";

// One row of kOptions. A new option needs a row there, its text in PrintUsage and PrintHelp, and a
// rule in CheckCombination if some combination would leave it without effect.
struct OptionSpec {
  const char* name;  // without "--"
  // kValue: "--name VALUE" or "--name=VALUE"; kValueAfterEquals: "--name" or
  // "--name=VALUE" only, so that a value is never mistaken for a FILE;
  // kYear: "--name" (this year), "--name=YEAR", or "--name YEAR" when the
  // next argument is all digits (a FILE never is taken for it but by name:
  // ./2026, or after --).
  enum Takes { kFlag, kValue, kValueAfterEquals, kYear } takes;
  // Stands in the message for a missing value, as in "--mask needs a MASK"; null for a flag, which
  // does not reach that message.
  const char* value_name;
  // True for the options whose apply appends. The others set one field, where a second value would
  // replace the first unnoticed, so Apply refuses it.
  bool repeatable;
  // A plain function pointer, so the lambdas in the table can capture nothing. It raises
  // UsageError when the value itself is wrong.
  void (*apply)(Options& o, const std::string& value);
};

std::string Quoted(std::string_view text) { return "'" + ShowBytes(text) + "'"; }

// An empty text is not a number. Comparing the characters takes any byte, where std::isdigit is
// undefined for a negative char.
bool AllDigits(std::string_view value) {
  return !value.empty() &&
         std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of --group-size. Leading zeros pass, so 0064 is 64; 0, 65537 and -1 are refused.
std::size_t CountFrom1(const std::string& value) {
  // Digits only: strtoull would take a sign, blanks, and wrap around.
  const bool digits = value.size() <= 9 && AllDigits(value);
  // Nine digits at most stay below 1000000000 and cannot overflow. Anything else becomes 0, which
  // the range check refuses with the same message.
  const unsigned long long n = digits ? std::strtoull(value.c_str(), nullptr, 10) : 0;
  if (n < 1 || n > kMaxGroupPages)
    throw UsageError("--group-size: " + Quoted(value) + " is not a number from 1 to " +
                     std::to_string(kMaxGroupPages));
  return n;
}

// Finds the result that goes with the word equal to `value`; unlike an option's name, a word
// cannot be shortened. The list grows while the search fails, so it is complete when the message
// needs it: --flush=disk is told "is not one of each-file, file-system".
template <typename T>
T OneOf(const char* option, const std::string& value,
        std::initializer_list<std::pair<const char*, T>> words) {
  std::string list;
  for (const auto& [word, result] : words) {
    if (value == word) return result;
    list += (list.empty() ? "" : ", ") + std::string(word);
  }
  throw UsageError(std::string(option) + ": " + Quoted(value) + " is not one of " + list);
}

// The length is tested before std::stoi, which would raise std::out_of_range for a long row of
// digits. Anything but four digits becomes 0 and is left to IsNoticeYear to refuse; 0 must not get
// through, since CheckCombination reads it as --years not given.
int YearFrom(const std::string& value) {
  const int year = value.size() == 4 && AllDigits(value) ? std::stoi(value) : 0;
  if (!IsNoticeYear(year)) throw UsageError("--years: " + Quoted(value) + " is not a four-digit year from 1900 on");
  return year;
}

Color ColorFrom(const std::string& value) {
  return OneOf<Color>("--color", value,
                      {{"auto", Color::kAuto}, {"always", Color::kAlways}, {"never", Color::kNever}});
}

// The order of the rows shows only in the message for an ambiguous prefix. A new name can spoil a
// prefix that worked before: --m is --mask as long as no other name begins with m.
const OptionSpec kOptions[] = {
    {"find", OptionSpec::kValue, "TEXT", false, [](Options& o, const std::string& v) { o.find_text = v; }},
    {"replace", OptionSpec::kValue, "TEXT", false,
     [](Options& o, const std::string& v) { o.new_notice = v; }},
    {"files-from", OptionSpec::kValue, "LIST", true,
     [](Options& o, const std::string& v) { o.sources.push_back({PageSource::kList, v}); }},
    {"null", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.nul_separated = true; }},
    {"scan", OptionSpec::kValue, "FOLDER", true,
     [](Options& o, const std::string& v) { o.sources.push_back({PageSource::kScan, v}); }},
    {"mask", OptionSpec::kValue, "MASK", false, [](Options& o, const std::string& v) { o.mask = v; }},
    {"exclude", OptionSpec::kValue, "PATTERN", true,
     [](Options& o, const std::string& v) {
       // An empty mask takes every name: as an exclude it would leave out all.
       if (v.find_first_not_of("; ") == std::string::npos)
         throw UsageError("--exclude: " + Quoted(v) + " holds no pattern");
       // Kept in the order given: main finds the pattern to name in its warning by its position
       // here.
       o.excludes.push_back(v);
     }},
    {"no-default-excludes", OptionSpec::kFlag, nullptr, false,
     [](Options& o, const std::string&) { o.default_excludes = false; }},
    {"dry-run", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.dry_run = true; }},
    {"diff", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.diff = true; }},
    {"report", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.report = true; }},
    {"json", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.json = true; }},
    {"color", OptionSpec::kValueAfterEquals, "WHEN", false,
     [](Options& o, const std::string& v) { o.color = ColorFrom(v); }},
    {"journal", OptionSpec::kValue, "FOLDER", false,
     [](Options& o, const std::string& v) { o.journal_folder = v; }},
    {"undo", OptionSpec::kValue, "FOLDER", false, [](Options& o, const std::string& v) { o.undo_folder = v; }},
    {"progress", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.progress = true; }},
    {"group-size", OptionSpec::kValue, "N", false,
     [](Options& o, const std::string& v) { o.group_pages = CountFrom1(v); }},
    {"flush", OptionSpec::kValue, "HOW", false,
     [](Options& o, const std::string& v) {
       o.flush_method = OneOf<FlushMethod>(
           "--flush", v, {{"each-file", FlushMethod::kEachFile}, {"file-system", FlushMethod::kFileSystem}});
     }},
    {"every-form", OptionSpec::kFlag, nullptr, false,
     [](Options& o, const std::string&) { o.mode.every_form = true; }},
    {"keep-going", OptionSpec::kFlag, nullptr, false,
     [](Options& o, const std::string&) { o.keep_going = true; }},
    {"keep-line-ends", OptionSpec::kFlag, nullptr, false,
     [](Options& o, const std::string&) { o.mode.keep_line_ends = true; }},
    {"years", OptionSpec::kYear, "YEAR", false,
     [](Options& o, const std::string& v) { o.mode.years = YearFrom(v); }},
    {"help", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.help = true; }},
    {"version", OptionSpec::kFlag, nullptr, false, [](Options& o, const std::string&) { o.version = true; }},
};

// The option `name` stands for: itself, or the one option it begins.
const OptionSpec& Lookup(std::string_view name) {
  // Gathers the options that `name` begins, while an exact match returns at once and wins over
  // longer names. --repl finds --replace alone; --rep begins --replace and --report and is refused
  // as ambiguous.
  std::vector<const OptionSpec*> begun;
  for (const OptionSpec& option : kOptions) {
    if (name == option.name) return option;
    // An empty name, from an argument such as --=x, would begin every option; kept out here, it
    // ends as an unknown one.
    if (!name.empty() && std::string_view(option.name).starts_with(name)) begun.push_back(&option);
  }
  if (begun.size() == 1) return *begun.front();
  if (begun.empty()) throw UsageError("unknown option " + Quoted("--" + std::string(name)));
  std::string which;
  for (const OptionSpec* option : begun) which += (which.empty() ? "--" : ", --") + std::string(option->name);
  throw UsageError("option " + Quoted("--" + std::string(name)) + " is ambiguous: " + which);
}

// Reads the arguments, option by option; the FILEs come after the pages of
// --files-from and --scan, wherever they stand.
class Reader {
 public:
  // Keeps the pointer, not a copy, so the arguments must outlive the Reader. It serves for one
  // Read, since the files and names seen add up in it.
  Reader(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  Options Read() {
    Options o;
    bool only_files = false;
    // The index is a member because ReadLong moves it on when it takes the next argument as a
    // value. The walk ends at --help or --version and leaves the rest unchecked: --help --bogus
    // shows the help, --bogus --help is a usage error.
    for (i_ = 1; i_ < argc_ && !o.help && !o.version; ++i_) {
      const std::string arg = argv_[i_];
      // A lone - and an empty argument count as FILEs, and after -- so does everything, a second
      // -- included.
      if (only_files || arg == "-" || !arg.starts_with('-')) {
        files_.push_back({PageSource::kFile, arg});
      } else if (arg == "--") {
        only_files = true;
      } else if (arg == "-0") {
        // Takes the same way as --null, so that -0 and --null together are refused as given twice.
        Apply(o, Lookup("null"), "");
      } else if (!arg.starts_with("--")) {
        // Letters after a single dash are not read as a bundle of options.
        throw UsageError("unknown option " + Quoted(arg));
      } else {
        ReadLong(o, arg);
      }
    }
    // Copied, not moved: files_given() is asked after the walk and looks at files_.
    o.sources.insert(o.sources.end(), files_.begin(), files_.end());
    return o;
  }

  // The first option given besides --undo, for its message; empty when none.
  const std::string& besides_undo() const { return besides_undo_; }
  bool files_given() const { return !files_.empty(); }

 private:
  // Splits the argument at its first '=', finds the option, and settles the value from the
  // argument itself, the next one or a default, as `takes` says.
  void ReadLong(Options& o, const std::string& arg) {
    const std::size_t equals = arg.find('=');
    // In --years=2026 `equals` is 7, so the name is the 5 bytes after the dashes. Without '=' the
    // count is npos - 2, longer than any argument, and substr stops at the end.
    const OptionSpec& option = Lookup(std::string_view(arg).substr(2, equals - 2));
    // The whole name from the table, so that messages show it even when a prefix was typed.
    const std::string name = std::string("--") + option.name;
    std::optional<std::string> value;
    // Later '=' signs belong to the value: --find=a=b gives "a=b". --find= gives an empty value,
    // which is not the same as none, so the next argument is left alone.
    if (equals != std::string::npos) value = arg.substr(equals + 1);
    switch (option.takes) {
      case OptionSpec::kFlag:
        if (value) throw UsageError(name + " takes no value");
        break;
      case OptionSpec::kValue:
        // The next argument is taken whatever it looks like: --find --replace looks for the text
        // "--replace". Only the end of the arguments leaves the value missing.
        if (!value && i_ + 1 >= argc_) throw UsageError(name + " needs a " + option.value_name);
        if (!value) value = argv_[++i_];
        break;
      case OptionSpec::kValueAfterEquals:
        // "--color always" would take "always" as a page.
        if (!value && i_ + 1 < argc_) {
          const std::string next = argv_[i_ + 1];
          // Just these three words are caught; with --color page.html the page stays a FILE and
          // the colour is "always".
          if (next == "auto" || next == "always" || next == "never")
            throw UsageError(name + " takes its value after '=': " + name + "=" + next);
        }
        if (!value) value = "always";
        break;
      case OptionSpec::kYear:
        // Digits of any count are taken, so --years 12345 is refused by YearFrom instead of
        // becoming a page. --years a.html leaves a.html a FILE and means this year.
        if (!value && i_ + 1 < argc_ && AllDigits(argv_[i_ + 1])) value = argv_[++i_];
        if (!value) value = std::to_string(ThisYear());
        break;
    }
    Apply(o, option, *value);
  }

  // Both -0 and the long options pass through here, so the bookkeeping on repeated options and on
  // --undo cannot miss one.
  void Apply(Options& o, const OptionSpec& option, const std::string& value) {
    const std::string name = std::string("--") + option.name;
    // The set holds whole names, so --repl x --replace y counts as the same option twice. A
    // repeatable option is not entered at all.
    if (!option.repeatable && !given_.insert(option.name).second)
      throw UsageError(name + " is given twice");
    // Noted whether it stands before or after --undo, since the check is made only when the walk
    // is over.
    if (name != "--undo" && besides_undo_.empty())
      besides_undo_ = name;
    option.apply(o, value);
  }

  const int argc_;
  const char* const* argv_;
  int i_ = 0;
  // The FILEs wait here until the walk ends, or they would mix with the lists and scans in
  // Options::sources.
  std::vector<PageSource> files_;
  std::set<std::string> given_;
  std::string besides_undo_;
};

// The message is built before the call, even when the condition holds, so building it must work in
// both cases.
void Require(bool holds, const std::string& problem) {
  if (!holds) throw UsageError(problem);
}

// Every option must have an effect in the combination given.
void CheckCombination(const Options& o) {
  // An empty text will do, as long as the option was given. The first rule that fails raises, so
  // what is missing is told before what conflicts.
  Require(o.find_text.has_value(), "--find is missing");
  // Exactly one of --replace and --years must be given; 0 means no --years.
  if (o.mode.years != 0)
    Require(!o.new_notice.has_value(),
            "--replace does not go with --years: the notices keep their text, only their years change");
  else
    Require(o.new_notice.has_value(), "--replace is missing");
  Require(!o.sources.empty(), "no pages given: name a FILE, --files-from LIST or --scan FOLDER");
  // Whether at least one source is of this kind; the options below act on scans or lists alone and
  // would do nothing without one.
  const auto has = [&](PageSource::Kind kind) {
    return std::any_of(o.sources.begin(), o.sources.end(),
                       [&](const PageSource& s) { return s.kind == kind; });
  };
  Require(!o.mask || has(PageSource::kScan), "--mask goes with --scan");
  Require(o.excludes.empty() || has(PageSource::kScan), "--exclude goes with --scan");
  Require(o.default_excludes || has(PageSource::kScan), "--no-default-excludes goes with --scan");
  Require(!o.nul_separated || has(PageSource::kList), "-0 (--null) goes with --files-from");
  Require(!o.diff || o.dry_run, "--diff goes with --dry-run");
  // With the line above, this also keeps --color out of a real run: it needs --diff, which needs
  // --dry-run.
  Require(!o.color || o.diff, "--color goes with --diff");
  Require(!(o.diff && o.json), "--diff and --json do not go together: choose one");
  Require(!(o.report && o.json), "--report and --json do not go together: --json reports already");
  // A text not given passes. Its message is built all the same, hence value_or: dereferencing the
  // empty optional would be undefined.
  if (o.mode.every_form) {
    // Characters cannot be matched or written from bytes that are none.
    // (No --replace with --years.)
    for (const auto& [text, name] : {std::pair{&o.find_text, "--find"}, {&o.new_notice, "--replace"}})
      Require(!*text || IsUtf8(**text),
              std::string(name) + ": " + Quoted(text->value_or("")) + " is not UTF-8, as --every-form reads it");
  }
  // The options below are refused in a dry run. --json is not among them, since it goes with both
  // kinds of run.
  if (!o.dry_run) return;
  const std::pair<bool, const char*> real_run_only[] = {
      {o.report, "--report"},
      {o.journal_folder.has_value(), "--journal"},
      {o.progress, "--progress"},
      {o.group_pages.has_value(), "--group-size"},
      {o.flush_method.has_value(), "--flush"},
      {o.keep_going, "--keep-going"},
  };
  for (const auto& [given, name] : real_run_only)
    Require(!given, std::string(name) + " is for a real run, not --dry-run");
}

}  // namespace

// The steps must keep their order: --help and --version need no other option, and --undo would
// fail the demand for --find.
Options ParseOptions(int argc, const char* const* argv) {
  Reader reader(argc, argv);
  Options o = reader.Read();
  if (o.help || o.version) return o;
  if (o.undo_folder) {
    // When an option and a FILE both stand beside --undo, the option is the one named.
    Require(reader.besides_undo().empty() && !reader.files_given(),
            "--undo takes nothing else, but " +
                (reader.besides_undo().empty() ? std::string("a FILE") : reader.besides_undo()) +
                " is given");
    return o;
  }
  CheckCombination(o);
  // Must come after CheckCombination, which refuses a notice beside --years. The empty text lets
  // main dereference new_notice in either case.
  if (o.mode.years != 0) o.new_notice.emplace();  // not used: the notices keep their text
  return o;
}

// Used alone after a usage error and as the head of the help, so it takes the stream from its
// caller. Each %s needs its own kProgram.
void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s --find TEXT (--replace TEXT | --years[=YEAR])\n"
               "         [--files-from LIST [-0]]\n"
               "         [--scan FOLDER [--mask MASK] [--exclude PATTERN]... [--no-default-excludes]]\n"
               "         [--dry-run [--diff [--color[=WHEN]]]]\n"
               "         [--report | --json] [--journal FOLDER] [--progress] [--group-size N]\n"
               "         [--flush=HOW] [--keep-going] [--every-form] [--keep-line-ends] [--] [FILE]...\n"
               "   or: %s --undo FOLDER\n"
               "   or: %s --help | --version\n",
               kProgram, kProgram, kProgram);
}

// The text is a format string: a literal percent sign must be doubled, and the four values at the
// end must follow the order of the two %s and the two %zu.
void PrintHelp(std::FILE* to) {
  PrintUsage(to);
  std::fprintf(
      to,
      "Rewrites each page in place, replacing the first occurrence of TEXT in\n"
      "every line, as the Quillane window does for its checked files.\n"
      "\n"
      "  --find TEXT          the text to find, as bytes; may be empty\n"
      "  --replace TEXT       the new notice, as bytes; may be empty\n"
      "  --years[=YEAR]       instead of --replace: bring the years of the notices\n"
      "                       that TEXT heads up to YEAR (four digits; this year\n"
      "                       when not given; --years YEAR takes a next argument\n"
      "                       of digits): 2011 becomes 2011-YEAR, 2000-2022\n"
      "                       becomes 2000-YEAR, in the dash the notice uses;\n"
      "                       a notice at YEAR or later, or whose years cannot\n"
      "                       be read, stays as it is\n"
      "  --files-from LIST    also the pages listed in LIST, one a line (- reads\n"
      "                       standard input)\n"
      "  -0, --null           with --files-from: the lists separate their paths by\n"
      "                       NUL bytes (find -print0)\n"
      "  --scan FOLDER        also the pages in FOLDER's whole tree whose names\n"
      "                       match the mask (symbolic links are not followed)\n"
      "  --mask MASK          with --scan: patterns with * and ? separated by ;\n"
      "                       (default %s)\n"
      "  --exclude PATTERN    with --scan: leave out the files and folders (a folder\n"
      "                       is not entered) whose names match PATTERN, a mask; a\n"
      "                       pattern with a / is a path below the scanned folder\n"
      "                       (old/drafts, old/*.html); may be given again\n"
      "  --no-default-excludes  with --scan: enter the folders left out by default:\n"
      "                       %s\n"
      "  --dry-run            write nothing: say for each page what the batch\n"
      "                       would do (replacements, line ends changed)\n"
      "  --diff               with --dry-run: a unified diff of the changed lines\n"
      "  --color[=WHEN]       with --diff: colour it: auto (on a terminal, the\n"
      "                       default), always (--color alone), never\n"
      "  --report             after a real run, a line for each page rewritten and\n"
      "                       a total; on a failure, the failing page's state\n"
      "  --json               the same as JSON Lines, for the dry run or the real\n"
      "                       run: one object a page and one for the total\n"
      "  --journal FOLDER     keep what it takes to undo the run in FOLDER\n"
      "  --undo FOLDER        undo the run kept in FOLDER: every page not changed\n"
      "                       since gets its original back; the others are said\n"
      "  --progress           say on standard error which page of how many is being\n"
      "                       rewritten, the bytes so far and the rate\n"
      "  --group-size N       how many pages share their flushes to the disk, 1 to\n"
      "                       %zu (default %zu; 1 takes one page at a time)\n"
      "  --flush=HOW          how a group is flushed: each-file (fdatasync of each\n"
      "                       page at once, the default) or file-system (syncfs)\n"
      "  --keep-going         go on past a page that fails: it is left as the\n"
      "                       rewrite leaves it, said, and counted; exit 1 after\n"
      "                       the others\n"
      "  --every-form         take TEXT as UTF-8 characters (refused when not UTF-8)\n"
      "                       and match it in every form a page spells it in: in\n"
      "                       the page's encoding or as HTML references (&copy;\n"
      "                       &#169; &#xA9;); the new notice is written in the\n"
      "                       form of what it replaces\n"
      "  --keep-line-ends     LF, CR LF and CR each end a line, and every line is\n"
      "                       written back with its own end\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n"
      "\n"
      "Pages come in the order of the options (--files-from, --scan), then the\n"
      "FILEs. Lines end at CR; every line is written back ended by CR LF (but\n"
      "with --keep-line-ends). A page the run would not change is left alone;\n"
      "a UTF-16 or UTF-32 page is refused.\n"
      "Exit status: 0 success, 1 a file operation failed (with --dry-run: a\n"
      "page could not be read), 2 usage error.\n",
      kDefaultScanMask, kDefaultExcludes, kMaxGroupPages, kDefaultGroupPages);
}

}  // namespace quillane
