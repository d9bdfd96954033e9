// quillane-batch: runs the replace batch over pages named on the command
// line, read from lists, or found by scanning folders.
//
// Every page is a checked entry, in the order given. Exit 0 on success, 1 at
// the first failing file (one line on standard error), 2 for a usage error.

#include <getopt.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/io_error.h"
#include "engine/journal.h"
#include "engine/replace_batch.h"
#include "engine/preview.h"
#include "page_list.h"
#include "quote.h"
#include "report.h"
#include "version.h"

namespace {

constexpr char kProgram[] = "quillane-batch";

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s --find TEXT --replace TEXT [--files-from LIST] [--scan FOLDER]\n"
               "       [--mask MASK] [-0] [--dry-run [--diff]] [--report] [--json]\n"
               "       [--color=WHEN] [--journal FOLDER] [--] [FILE]...\n"
               "   or: %s --undo FOLDER\n",
               kProgram, kProgram);
}

void PrintHelp() {
  PrintUsage(stdout);
  std::printf(
      "Rewrites each page in place, replacing the first occurrence of TEXT in\n"
      "every line, as the Quillane window does for its checked files.\n"
      "\n"
      "  --find TEXT          the text to find, as bytes; may be empty\n"
      "  --replace TEXT       the new notice, as bytes; may be empty\n"
      "  --files-from LIST    also the pages listed in LIST, one a line (- reads\n"
      "                       standard input)\n"
      "  -0, --null           the lists separate their paths by NUL bytes\n"
      "  --scan FOLDER        also the pages in FOLDER's whole tree whose names\n"
      "                       match the mask (symbolic links are not followed)\n"
      "  --mask MASK          the mask for --scan, patterns with * and ?\n"
      "                       separated by ; (default %s)\n"
      "  --dry-run            write nothing: say for each page what the batch\n"
      "                       would do (replacements, line ends changed)\n"
      "  --diff               with --dry-run: a unified diff of the changed lines\n"
      "  --report             after the run, a line for each page rewritten and a\n"
      "                       total; on a failure, the failing page's state\n"
      "  --json               the same as JSON Lines, one object a page and one\n"
      "                       for the total\n"
      "  --color=WHEN         colour the diff: auto (on a terminal), always, never\n"
      "  --journal FOLDER     keep what it takes to undo the run in FOLDER (made\n"
      "                       when missing; refused if it holds another run)\n"
      "  --undo FOLDER        undo the run kept in FOLDER: every page not changed\n"
      "                       since gets its original back; the others are said\n"
      "  --progress           say on standard error which page of how many is being\n"
      "                       rewritten, the bytes so far and the rate\n"
      "  --group-size N       how many pages share their flushes to the disk\n"
      "                       (default %zu; 1 takes one page at a time)\n"
      "  --flush=HOW          how a group is flushed: each-file (fdatasync of each\n"
      "                       page at once, the default) or file-system (syncfs)\n"
      "  --help               show this help and exit\n"
      "  --version            show the version and exit\n"
      "\n"
      "Pages come in the order of the options (--files-from, --scan), then the\n"
      "FILEs. Lines end at CR; every line is written back ended by CR LF.\n"
      "Exit status: 0 success, 1 a file operation failed (with --dry-run: a\n"
      "page could not be read), 2 usage error.\n",
      quillane::kDefaultScanMask, quillane::kDefaultGroupPages);
}

// The message, with the host's own words added to "I/O error N".
std::string Describe(const quillane::EInOutError& error) {
  std::string text = error.what();
  if (text.rfind("I/O error ", 0) != 0) return text;
  if (error.host_errno() != 0) return text + " (" + std::strerror(error.host_errno()) + ")";
  if (error.number() == quillane::kSharingViolation) return text + " (in use by another program)";
  return text;
}

int UsageError(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "%s: %s\n", kProgram, problem);
  PrintUsage(stderr);
  return 2;
}

void PrintFailure(const std::string& path, const std::string& message) {
  std::fprintf(stderr, "%s: %s: %s\n", kProgram, quillane::QuoteBytes(path).c_str(),
               message.c_str());
}

struct Output {
  std::size_t group_pages = quillane::kDefaultGroupPages;
  quillane::FlushMethod flush_method = quillane::FlushMethod::kEachFile;
  bool progress = false;
  bool report = false;
  bool json = false;
  bool diff = false;
  bool color = false;
};

void PrintWarnings(std::string_view find_text, std::string_view new_notice) {
  for (const std::string& text : quillane::WarningTexts(quillane::WarningsFor(find_text, new_notice)))
    std::fprintf(stderr, "%s: warning: %s\n", kProgram, text.c_str());
}

// Writes nothing; every page is said, whatever happens to the others.
int DryRun(const quillane::FileList& pages, const std::string& find_text,
           const std::string& new_notice, const Output& out) {
  PrintWarnings(find_text, new_notice);
  std::uint64_t total = 0, changed = 0, replacements = 0, unreadable = 0;
  quillane::PreviewBatch(
      pages, find_text, new_notice,
      [&](std::size_t, const quillane::PagePreview& page) {
        ++total;
        if (!page.error.empty()) {
          ++unreadable;
          PrintFailure(page.outcome.path, page.error);
          if (out.json)
            std::printf("%s\n", quillane::PageJson(page).c_str());
          else if (!out.diff)
            std::printf("%s: cannot be read: %s\n", quillane::QuoteBytes(page.outcome.path).c_str(),
                        page.error.c_str());
          return true;
        }
        changed += page.changes;
        replacements += page.outcome.pass_one + page.outcome.pass_two;
        if (out.json)
          std::printf("%s\n", quillane::PageJson(page).c_str());
        else if (out.diff)
          std::fputs(quillane::PageDiff(page, out.color).c_str(), stdout);
        else
          std::printf("%s\n", quillane::PageLine(page).c_str());
        return true;
      },
      out.diff ? SIZE_MAX : 5, out.diff);
  if (out.json)
    std::printf("{\"summary\":{\"pages\":%llu,\"changed\":%llu,\"replacements\":%llu,"
                "\"unreadable\":%llu}}\n",
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(changed),
                static_cast<unsigned long long>(replacements),
                static_cast<unsigned long long>(unreadable));
  return unreadable == 0 ? 0 : 1;
}

// The failing page in the report: its message and what it holds now.
void PrintFailedPage(const quillane::PageOutcome& page, const std::string& message, bool json) {
  const std::string& scratch = page.kept_scratch_copy;
  if (json) {
    std::printf("{\"path\":%s,\"error\":%s,\"scratch_copy\":%s}\n",
                quillane::JsonString(page.path).c_str(), quillane::JsonString(message).c_str(),
                scratch.empty() ? "null" : quillane::JsonString(scratch).c_str());
    return;
  }
  const std::string state = scratch.empty()
                                ? "the page is as it was"
                                : "the page is written part way; its complete scratch copy is " +
                                      quillane::QuoteBytes(scratch);
  std::printf("%s: failed: %s; %s\n", quillane::QuoteBytes(page.path).c_str(), message.c_str(),
              state.c_str());
}

// The progress line on standard error: "page N of M, X MiB, Y MiB/s". On a
// terminal it is written over in place, a few times a second; elsewhere
// each page gets a line of its own.
class Progress {
 public:
  explicit Progress(const quillane::FileList& pages)
      : terminal_(::isatty(STDERR_FILENO)), start_(std::chrono::steady_clock::now()) {
    for (std::size_t i = 0; i < pages.size(); ++i) total_ += pages[i].checked;
  }

  void Started(const quillane::PageOutcome& page) {
    ++page_;
    bytes_ += page.bytes_before;
    const auto now = std::chrono::steady_clock::now();
    if (terminal_ && page_ < total_ && now - shown_ < std::chrono::milliseconds(100)) return;
    shown_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double mib = static_cast<double>(bytes_) / (1 << 20);
    std::fprintf(stderr, "%s%s: page %zu of %zu, %.1f MiB, %.1f MiB/s%s", terminal_ ? "\r" : "",
                 kProgram, page_, total_, mib, seconds > 0 ? mib / seconds : 0.0,
                 terminal_ ? "\033[K" : "\n");
  }

  void End() {
    if (terminal_ && page_ > 0) std::fputc('\n', stderr);
  }

 private:
  const bool terminal_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point shown_;
  std::size_t total_ = 0;
  std::size_t page_ = 0;
  std::uint64_t bytes_ = 0;
};

// The report's view of a page the batch rewrote.
quillane::PagePreview Rewritten(const quillane::PageOutcome& outcome) {
  quillane::PagePreview page;
  page.outcome = outcome;
  page.changes = outcome.pass_one + outcome.pass_two + outcome.line_ends_changed > 0 ||
                 outcome.bytes_before != outcome.bytes_after;
  return page;
}

// Undoes a journaled run; says each page that was not restored, and why.
int Undo(const std::string& folder) {
  try {
    int status = 0;
    for (const quillane::UndoneOrNot& page : quillane::UndoRun(folder)) {
      if (page.restored) continue;
      PrintFailure(page.path, "not restored: " + page.why);
      status = 1;
    }
    return status;
  } catch (const quillane::EInOutError& error) {
    PrintFailure(error.path(), Describe(error));
    return 1;
  }
}

int Run(const quillane::FileList& pages, const std::string& find_text,
        const std::string& new_notice, const Output& out, const std::string& journal_folder) {
  std::uint64_t rewritten = 0, replacements = 0;
  quillane::PageOutcome failed;
  quillane::BatchHooks hooks;
  hooks.group_pages = out.group_pages;
  hooks.flush_method = out.flush_method;
  std::optional<Progress> progress;
  if (out.progress) {
    progress.emplace(pages);
    hooks.page_started = [&](const quillane::PageOutcome& page) { progress->Started(page); };
  }
  std::optional<quillane::Journal> journal;
  if (!journal_folder.empty()) {
    try {
      journal.emplace(journal_folder);
    } catch (const quillane::EInOutError& error) {
      PrintFailure(error.path(), Describe(error));
      return 1;
    }
    hooks.journal = &*journal;
  }
  hooks.page_rewritten = [&](const quillane::PageOutcome& outcome) {
    if (!outcome.scratch_copy_left.empty())
      std::fprintf(stderr,
                   "%s: warning: %s: the finished scratch copy could not be removed (the page is "
                   "rewritten; delete it)\n",
                   kProgram, quillane::QuoteBytes(outcome.scratch_copy_left).c_str());
    if (out.report) {
      ++rewritten;
      replacements += outcome.pass_one + outcome.pass_two;
      const quillane::PagePreview page = Rewritten(outcome);
      std::printf("%s\n", (out.json ? quillane::PageJson(page) : quillane::PageLine(page)).c_str());
    }
  };
  if (out.report) hooks.page_failed = [&](const quillane::PageOutcome& outcome) { failed = outcome; };
  int status = 0;
  try {
    quillane::RunReplaceBatch(pages, find_text, new_notice, hooks);
  } catch (const quillane::EInOutError& error) {
    PrintFailure(error.path(), Describe(error));
    status = 1;
    if (out.report) PrintFailedPage(failed, Describe(error), out.json);
  } catch (const quillane::EAbort&) {
    // A list or a scan that gave no page: nothing to do.
  }
  if (progress) progress->End();
  if (journal) {
    try {
      journal->Close();
    } catch (const quillane::EInOutError& error) {
      PrintFailure(error.path(), Describe(error));
      status = 1;
    }
  }
  if (out.report && out.json)
    std::printf("{\"summary\":{\"pages_rewritten\":%llu,\"replacements\":%llu}}\n",
                static_cast<unsigned long long>(rewritten),
                static_cast<unsigned long long>(replacements));
  else if (out.report)
    std::printf("%s\n", quillane::RunSummary(rewritten, replacements).c_str());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // For telling which bytes of a path the terminal can show.
  std::setlocale(LC_CTYPE, "");
  enum { kFind = 'f', kReplace = 'r', kFilesFrom = 'l', kNull = '0', kScan = 's', kMask = 'm',
         kDryRun = 'n', kDiff = 'd', kReport = 'R', kJson = 'j', kColor = 'c', kJournal = 'J',
         kUndo = 'U', kGroupSize = 'G', kProgress = 'P', kFlush = 'F', kHelp = 'h', kVersion = 'V' };
  const option options[] = {
      {"find", required_argument, nullptr, kFind},
      {"replace", required_argument, nullptr, kReplace},
      {"files-from", required_argument, nullptr, kFilesFrom},
      {"null", no_argument, nullptr, kNull},
      {"scan", required_argument, nullptr, kScan},
      {"mask", required_argument, nullptr, kMask},
      {"dry-run", no_argument, nullptr, kDryRun},
      {"diff", no_argument, nullptr, kDiff},
      {"report", no_argument, nullptr, kReport},
      {"json", no_argument, nullptr, kJson},
      {"color", optional_argument, nullptr, kColor},
      {"journal", required_argument, nullptr, kJournal},
      {"undo", required_argument, nullptr, kUndo},
      {"group-size", required_argument, nullptr, kGroupSize},
      {"progress", no_argument, nullptr, kProgress},
      {"flush", required_argument, nullptr, kFlush},
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  std::optional<std::string> find_text;
  std::optional<std::string> new_notice;
  std::vector<quillane::PageSource> sources;
  bool nul_separated = false;
  std::string mask = quillane::kDefaultScanMask;
  bool dry_run = false;
  Output output;
  std::string color = "auto";
  std::string journal_folder;
  std::optional<std::string> undo_folder;
  opterr = 0;
  int options_given = 0;
  for (int opt; (opt = getopt_long(argc, argv, ":0", options, nullptr)) != -1; ++options_given) {
    switch (opt) {
      case kFind: find_text = optarg; break;
      case kReplace: new_notice = optarg; break;
      case kFilesFrom: sources.push_back({quillane::PageSource::kList, optarg}); break;
      case kNull: nul_separated = true; break;
      case kScan: sources.push_back({quillane::PageSource::kScan, optarg}); break;
      case kMask: mask = optarg; break;
      case kDryRun: dry_run = true; break;
      case kDiff: output.diff = true; break;
      case kReport: output.report = true; break;
      case kJson: output.json = true; break;
      case kColor: color = optarg != nullptr ? optarg : "always"; break;
      case kJournal: journal_folder = optarg; break;
      case kUndo: undo_folder = optarg; break;
      case kProgress: output.progress = true; break;
      case kFlush:
        if (std::strcmp(optarg, "each-file") == 0)
          output.flush_method = quillane::FlushMethod::kEachFile;
        else if (std::strcmp(optarg, "file-system") == 0)
          output.flush_method = quillane::FlushMethod::kFileSystem;
        else
          return UsageError("--flush takes each-file or file-system");
        break;
      case kGroupSize: {
        char* end = nullptr;
        const unsigned long n = std::strtoul(optarg, &end, 10);
        if (*optarg == '\0' || *end != '\0' || n == 0) return UsageError("--group-size takes a count from 1");
        output.group_pages = n;
        break;
      }
      case kHelp: PrintHelp(); return 0;
      case kVersion: std::printf("%s %s\n", kProgram, QUILLANE_VERSION); return 0;
      case ':': return UsageError("an option needs an argument");
      default: return UsageError("unknown option");
    }
  }
  if (undo_folder) {
    if (options_given != 1 || optind != argc) return UsageError("--undo takes nothing else");
    return Undo(*undo_folder);
  }
  if (output.diff && !dry_run) return UsageError("--diff goes with --dry-run");
  if (!journal_folder.empty() && dry_run) return UsageError("--journal is for a real run");
  if (output.report && dry_run) return UsageError("--report is for a real run, not --dry-run");
  if (!find_text) return UsageError("--find is missing");
  if (!new_notice) return UsageError("--replace is missing");
  if (color != "auto" && color != "always" && color != "never")
    return UsageError("--color takes auto, always or never");
  output.color = color == "always" || (color == "auto" && ::isatty(STDOUT_FILENO));
  // JSON on a real run reports the pages rewritten.
  if (output.json && !dry_run) output.report = true;
  for (int i = optind; i < argc; ++i) sources.push_back({quillane::PageSource::kFile, argv[i]});
  if (sources.empty()) return UsageError("no FILE given");

  std::vector<quillane::FileListEntry> entries;
  try {
    for (std::string& path : quillane::CollectPages(sources, nul_separated, mask))
      entries.push_back({std::move(path), true});
  } catch (const quillane::EInOutError& error) {
    PrintFailure(error.path(), Describe(error));
    return 1;
  }
  const quillane::VectorFileList pages(std::move(entries));
  return dry_run ? DryRun(pages, *find_text, *new_notice, output)
                 : Run(pages, *find_text, *new_notice, output, journal_folder);
}
